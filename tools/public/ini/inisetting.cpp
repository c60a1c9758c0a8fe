#include "inisetting.h"

#include "atomicfile.h"
#include "regularfile.h"
#include "workdir.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

IniSetting::IniSetting(const QString& path) : m_path(path)
{
    load();
}

IniSetting::~IniSetting() = default;

bool IniSetting::load()
{
    // Never an open() that waits: a FIFO or a device in the file's place
    // is no file of the framework's.
    QByteArray bytes = RegularFile::Read(m_path, &m_found);
    if (m_found != RegularFile::Found::File) {
        m_file.reset();
        return false;
    }
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    auto model = std::make_unique<IniFile>();
    model->read(&file);
    m_file = std::move(model);
    return true;
}

bool IniSetting::set(const QString& key, const QString& value)
{
    auto breaksLine = [](const QString& text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    };
    if (breaksLine(key) || breaksLine(value)) {
        qWarning() << "IniSetting: refused a key or value holding a line break:" << key;
        return false;
    }
    m_changes.insert(key, value);
    return true;
}

bool IniSetting::save()
{
    m_reason = AtomicFile::Reason::None;
    m_reasonPath.clear();
    if (!m_file) {
        // Something that is no file stands there: that is said.
        if (m_found == RegularFile::Found::NotRegular) {
            m_reason = AtomicFile::Reason::NotRegularFile;
            m_reasonPath = m_path;
        }
        return false;
    }
    // The file belongs to another program: never create it.
    if (!QFileInfo::exists(m_path))
        return false;
    // Replacing it goes through a new file, which would also get past a file
    // its owner made read-only; such a file is left alone. (Asked without
    // an open() for writing, which would wait on a FIFO put there since.)
    if (::access(QFile::encodeName(m_path).constData(), W_OK) != 0) {
        m_reason = AtomicFile::Reason::CannotReplace;
        m_reasonPath = m_path;
        return false;
    }

    // Merging again after a failed write gives the same model, so a later
    // save of the same editor still writes the intended content.
    m_file->merge(m_changes);
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    m_file->write(&content);

    AtomicFile out(m_path);
    if (out.open())
        out.device()->write(content.data());
    if (!out.commit()) {
        qWarning() << "IniSetting: cannot write" << m_path << out.errorString();
        m_reason = out.reason();
        m_reasonPath = out.reasonPath();
        return false;
    }
    m_file->clear();
    m_file.reset();
    qDebug("destory");
    return true;
}

bool IniSetting::test(const QString& path)
{
    IniSetting setting(path);
    setting.set(QStringLiteral("Output/HalfPuncAfterNumber"), QStringLiteral("False"));
    return setting.save();
}

QString IniSetting::SelfCheckPath()
{
    // A name of our own that no framework reads: the check must never change
    // a setting the user's input method uses. One per user, so that users
    // of one machine do not lock each other out of it.
    return QDir::tempPath() + QStringLiteral("/quillon-ini-selfcheck-%1.ini").arg(::geteuid());
}

bool IniSetting::test()
{
    const QString path = SelfCheckPath();
    // Anyone may make that name in a shared temporary directory: a link or
    // a second name planted there, or a file of another user, is refused
    // rather than written through. A file of our own there cannot be
    // swapped by another user (the directory is sticky), so the editor that
    // replaces it replaces this very file.
    QFile file;
    QString error;
    if (!WorkDir::openNoFollow(file, path, true, 0600, &error)) {
        qWarning().noquote() << "IniSetting: self-check file refused:" << error;
        return false;
    }
    file.close();
    return test(path);
}
