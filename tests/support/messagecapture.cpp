/*
 * Routes Qt messages into the one live MessageCapture. install() registers it in the process-wide
 * g_active slot and saves the previous handler, handle() keeps matching messages and forwards the
 * rest, and the destructor puts the saved handler back. g_mutex guards both the slot and each
 * capture's list, so the readers lock it too.
 */
#include "messagecapture.h"

#include <mutex>

namespace {

std::mutex g_mutex;
MessageCapture* g_active = nullptr;

} // namespace

MessageCapture::MessageCapture()
{
    install();
}

MessageCapture::MessageCapture(QtMsgType type)
    : m_everyType(false)
    , m_type(type)
{
    install();
}

void MessageCapture::install()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A second capture would replace the first one's handler while the first still expects to be
    // restored, so this stops the process instead.
    if (g_active)
        qFatal("MessageCapture: another capture is active");
    g_active = this;
    m_previous = qInstallMessageHandler(handle);
}

MessageCapture::~MessageCapture()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void MessageCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QtMessageHandler forward = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_active)
            return;
        if (g_active->m_everyType || type == g_active->m_type) {
            g_active->m_messages.append({type, text});
            return;
        }
        forward = g_active->m_previous;
    }
    // The forward runs after the lock is released: a previous handler that logs again re-enters
    // handle(), which would block on the non-recursive mutex.
    if (forward)
        forward(type, context, text);
}

QList<MessageCapture::Message> MessageCapture::messages() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return m_messages;
}

QStringList MessageCapture::texts() const
{
    QStringList result;
    // messages() returns a copy taken under the lock, so this loop needs no lock of its own.
    for (const Message& message : messages())
        result.append(message.text);
    return result;
}

void MessageCapture::clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    m_messages.clear();
}
