#pragma once
// One fault of a settings file, injected for real for as long as the object
// lives: the file-size limit (every write of this process past a few bytes
// fails, as on a full disk), the file made read-only (root writes to it
// anyway: such a row is skipped), the file's lock ("<file>.lock") held by
// another process past the wait of a save, or a FIFO in the file's place
// (the file moved aside meanwhile; nobody ever writes into the FIFO, so an
// open() that waits on it waits for good). Why() is what the settings tool
// says of it after "设置保存失败！".

#include "filesizelimit.h"
#include "forkedholder.h"
#include "notafile.h"

#include <QFile>
#include <QString>

#include <memory>

#include <unistd.h>

class SettingsFault {
public:
    enum class Kind { SizeLimit, ReadOnly, LockHeld, Fifo };

    SettingsFault(Kind kind, const QString& path)
        : m_kind(kind)
        , m_path(path)
    {
        switch (kind) {
        case Kind::SizeLimit:
            m_limit = std::make_unique<FileSizeLimit>(16);
            m_active = true;
            break;
        case Kind::ReadOnly:
            m_permissions = QFile::permissions(path);
            m_active = QFile::exists(path) && QFile::setPermissions(path, QFile::ReadOwner);
            break;
        case Kind::LockHeld:
            m_holder = ForkedHolder::HoldingSettingsLock(path);
            m_active = m_holder->report() == "held";
            break;
        case Kind::Fifo:
            m_fifo = std::make_unique<notafile::InPlace>(path, QStringLiteral("FIFO"));
            m_active = m_fifo->made();
            break;
        }
    }
    ~SettingsFault() { lift(); }
    SettingsFault(const SettingsFault&) = delete;
    SettingsFault& operator=(const SettingsFault&) = delete;

    // Whether the fault is in place (the file could be made read-only, the
    // other process holds the lock).
    bool active() const { return m_active; }

    // The fault is gone: the limit lifted, the permissions back, the other
    // process done with the file.
    void lift()
    {
        m_limit.reset();
        if (m_kind == Kind::ReadOnly && m_active)
            QFile::setPermissions(m_path, m_permissions);
        if (m_holder)
            m_holder->finish();
        m_holder.reset();
        m_fifo.reset();
        m_active = false;
    }

    // Root writes to a read-only file: such a fault cannot be made.
    static bool CannotBeMade(Kind kind) { return kind == Kind::ReadOnly && ::geteuid() == 0; }

    static QString Why(Kind kind, const QString& path)
    {
        switch (kind) {
        case Kind::SizeLimit:
            return QStringLiteral("无法完整写入“%1”，超出了系统对文件大小的限制").arg(path);
        case Kind::ReadOnly:
            return QStringLiteral("无法替换文件“%1”").arg(path);
        case Kind::LockHeld:
            return QStringLiteral("其他程序一直在写入“%1”").arg(path);
        case Kind::Fifo:
            return QStringLiteral("“%1”已被其他东西占用，不是普通文件").arg(path);
        }
        return QString();
    }

private:
    Kind m_kind;
    QString m_path;
    bool m_active = false;
    std::unique_ptr<FileSizeLimit> m_limit;
    QFile::Permissions m_permissions;
    std::unique_ptr<ForkedHolder> m_holder;
    std::unique_ptr<notafile::InPlace> m_fifo;
};

Q_DECLARE_METATYPE(SettingsFault::Kind)
