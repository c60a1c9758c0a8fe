#pragma once
// Collects the Qt messages raised while it lives (from any thread), instead
// of letting them reach the test log, and puts the previous handler back when
// it goes. One capture at a time per process.
//
//   MessageCapture warnings(QtWarningMsg);
//   ... code under test ...
//   QVERIFY(warnings.texts().contains("..."));

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class MessageCapture {
public:
    struct Message {
        QtMsgType type;
        QString text;
    };

    // Every message type.
    MessageCapture();
    // Only messages of `type`; the others go on to the previous handler.
    explicit MessageCapture(QtMsgType type);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QList<Message> messages() const;
    // The captured texts, in arrival order.
    QStringList texts() const;
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
    void install();

    bool m_everyType = true;
    QtMsgType m_type = QtDebugMsg;
    QtMessageHandler m_previous = nullptr;
    QList<Message> m_messages;
};
