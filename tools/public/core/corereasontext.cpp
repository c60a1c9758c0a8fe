/*
 * Turns the failure reasons of LibraryLock, RegularFile, AtomicFile and WorkDir, and the errno of
 * a failed removal, into Chinese sentences for the user. Each sentence names its file through
 * Quoted, which wraps the path in curly quotes. Open reuses Replace's wording for the cases the
 * two share, and Work appends Unsafety's phrase to the quoted path. A reason that reports no
 * failure gives an empty string, and so does any value outside its enum.
 */
#include "corereasontext.h"

#include <cerrno>

namespace {

// Quotes `path` first and then puts it in place of the text's %1. For example, "无法删除%1" with path
// /a gives 无法删除“/a”.
QString Quoted(const QString& text, const QString& path)
{
    return text.arg(QStringLiteral("“%1”").arg(path));
}

} // namespace

QString CoreReasonText::Lock(LibraryLock::Reason reason, const QString& path)
{
    // None means nothing failed, so it breaks out to the empty string. A value outside the enum
    // reaches that same return.
    switch (reason) {
    case LibraryLock::Reason::None:
        break;
    case LibraryLock::Reason::LinkLoop:
        return Quoted(QStringLiteral("词库路径%1是一个循环的链接，找不到词库文件"), path);
    case LibraryLock::Reason::CannotCreateFolder:
        return Quoted(QStringLiteral("无法创建词库所在的文件夹%1"), path);
    case LibraryLock::Reason::CannotOpenLockFile:
        return Quoted(QStringLiteral("无法打开词库的锁文件%1"), path);
    case LibraryLock::Reason::LockFileNotOwned:
        return Quoted(QStringLiteral("词库的锁文件%1不是当前用户的普通文件"), path);
    case LibraryLock::Reason::CannotLock:
        return Quoted(QStringLiteral("词库的锁文件%1无法加锁"), path);
    case LibraryLock::Reason::OtherName:
        return Quoted(QStringLiteral("词库文件%1另有一个名称（硬链接），经由它写入的程序不会等待"), path);
    case LibraryLock::Reason::Busy:
        return Quoted(QStringLiteral("其他程序一直在修改词库%1"), path);
    }
    return QString();
}

QString CoreReasonText::Open(RegularFile::Found found, const QString& path)
{
    switch (found) {
    // File means the file was found, so there is nothing to report. It gives an empty string like
    // the other no-failure cases.
    case RegularFile::Found::File:
        break;
    case RegularFile::Found::Missing:
        return Quoted(QStringLiteral("文件%1不存在"), path);
    case RegularFile::Found::NotRegular:
        // Replace's wording is used here, so a non-regular or unreadable file reads the same
        // whether it was met on opening or on replacing.
        return Replace(AtomicFile::Reason::NotRegularFile, path);
    case RegularFile::Found::Unreadable:
        return Replace(AtomicFile::Reason::CannotReadSource, path);
    }
    return QString();
}

QString CoreReasonText::Replace(AtomicFile::Reason reason, const QString& path)
{
    switch (reason) {
    case AtomicFile::Reason::None:
        break;
    case AtomicFile::Reason::LinkLoop:
        return Quoted(QStringLiteral("文件路径%1是一个循环的链接"), path);
    case AtomicFile::Reason::NotRegularFile:
        return Quoted(QStringLiteral("%1已被其他东西占用，不是普通文件"), path);
    case AtomicFile::Reason::CannotCreateTemporary:
        return Quoted(QStringLiteral("无法在%1所在的文件夹中新建文件"), path);
    case AtomicFile::Reason::CannotBackUp:
        return Quoted(QStringLiteral("无法备份原文件%1"), path);
    case AtomicFile::Reason::CannotReadSource:
        return Quoted(QStringLiteral("无法读取文件%1"), path);
    case AtomicFile::Reason::CannotWrite:
        return Quoted(QStringLiteral("无法完整写入%1，磁盘可能已满"), path);
    case AtomicFile::Reason::TooLarge:
        return Quoted(QStringLiteral("无法完整写入%1，超出了系统对文件大小的限制"), path);
    case AtomicFile::Reason::CheckFailed:
        return Quoted(QStringLiteral("为%1写入的内容未通过检查"), path);
    case AtomicFile::Reason::LockLost:
        return Quoted(QStringLiteral("写入期间%1的锁被删除"), path);
    case AtomicFile::Reason::CannotCreate:
        return Quoted(QStringLiteral("无法创建文件%1"), path);
    case AtomicFile::Reason::CannotReplace:
        return Quoted(QStringLiteral("无法替换文件%1"), path);
    case AtomicFile::Reason::Busy:
        return Quoted(QStringLiteral("其他程序一直在写入%1"), path);
    }
    return QString();
}

QString CoreReasonText::Removal(int error, const QString& path)
{
    // EISDIR and ENOTEMPTY are both worded as a folder standing at the path. EACCES and EPERM are
    // both worded as a missing permission.
    switch (error) {
    case EISDIR:
    case ENOTEMPTY:
        return Quoted(QStringLiteral("%1是一个文件夹，不是文件"), path);
    case EACCES:
    case EPERM:
        return Quoted(QStringLiteral("没有删除%1的权限"), path);
    case EROFS:
        return Quoted(QStringLiteral("%1所在的文件系统是只读的"), path);
    case EBUSY:
        return Quoted(QStringLiteral("%1正被系统使用"), path);
    // Any other errno, including zero, falls through to the general "cannot remove" sentence
    // below.
    default:
        break;
    }
    return Quoted(QStringLiteral("无法删除%1"), path);
}

QString CoreReasonText::Work(WorkDir::Reason reason, WorkDir::Unsafety unsafety, const QString& path)
{
    switch (reason) {
    case WorkDir::Reason::None:
        break;
    case WorkDir::Reason::CannotCreate:
        return Quoted(QStringLiteral("无法创建文件夹%1"), path);
    case WorkDir::Reason::Unsafe:
        // What stands there, precisely: a file is no folder to check the
        // permissions of.
        return Quoted(QStringLiteral("%1") + Unsafety(unsafety), path);
    case WorkDir::Reason::Missing:
        return Quoted(QStringLiteral("文件夹%1不存在"), path);
    }
    return QString();
}

QString CoreReasonText::Unsafety(WorkDir::Unsafety unsafety)
{
    switch (unsafety) {
    case WorkDir::Unsafety::SymbolicLink:
        return QStringLiteral("是一个符号链接");
    case WorkDir::Unsafety::NotDirectory:
        return QStringLiteral("不是文件夹");
    case WorkDir::Unsafety::OtherUser:
        return QStringLiteral("属于其他用户");
    case WorkDir::Unsafety::OpenToOthers:
        return QStringLiteral("其他用户也可以写入");
    // None breaks out to the fallback phrase rather than returning an empty one, so an Unsafe
    // reason always yields a full sentence.
    case WorkDir::Unsafety::None:
        break;
    }
    // Reached for None and for values outside the enum: what stands at the path could not be
    // checked at all.
    return QStringLiteral("无法检查");
}
