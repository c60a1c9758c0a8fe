#include "settingsfile.h"

#include "diskroom.h"
#include "regularfile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kRunDirPrefix[] = "settings-";
const char kLockSuffix[] = ".lock";
// The copy's second name, which the check reads through: QSettings keeps
// what it read of a file by its name, and would answer for the copy from
// what it wrote, not from what the disk holds.
const char kCheckedPrefix[] = "checked-";
// Blocks a file takes on a disk besides its bytes: the last one part
// filled, the folder's growth.
constexpr qint64 kBlocksBeside = 4;
// What QLockFile writes: a process id, a name, a host.
constexpr qint64 kLockBytes = 512;

QByteArray ReadAll(const QString& path, bool* read)
{
    RegularFile::Found found = RegularFile::Found::Missing;
    const QByteArray bytes = RegularFile::Read(path, &found);
    *read = found == RegularFile::Found::File;
    return bytes;
}

qint64 Milliseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// QSettings, in this process and in others, takes a file it has read as
// unchanged while its size and its time of change (to the millisecond)
// stay; QSettings' own writes kept its cache of this process in step. So
// the new file `temp` changes at a later millisecond than the `target` it
// replaces, also when the two are written within one.
void ChangeLaterThan(const QByteArray& target, const QByteArray& temp)
{
    struct stat old {};
    struct stat made {};
    if (::stat(target.constData(), &old) != 0 || ::stat(temp.constData(), &made) != 0
        || Milliseconds(made.st_mtim) > Milliseconds(old.st_mtim))
        return;
    const qint64 later = Milliseconds(old.st_mtim) + 1;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(later / 1000);
    times[1].tv_nsec = long(later % 1000) * 1000000;
    ::utimensat(AT_FDCWD, temp.constData(), times, 0);
}

SettingsFile::StepHook& stepHook()
{
    static SettingsFile::StepHook* const hook = new SettingsFile::StepHook;
    return *hook;
}

void Step(const char* name)
{
#ifdef QUILLON_TESTING
    if (stepHook())
        stepHook()(name);
#else
    Q_UNUSED(name)
#endif
}

// `folder` with its links resolved: WorkDir follows none.
QString Resolved(const QString& folder)
{
    const QFileInfo info(folder);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? info.absoluteFilePath() : real;
}

// The key under which QSettings looks `key` up: without empty parts
// before, between or after its slashes.
QString LookedUp(const QString& key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// The settings a QSettings object means, by name without regard to case
// (QSettings reads a group "general" back as "General").
//
// QSettings keeps a key under the name it read it by, but looks every key
// up under LookedUp(): a key read under another name (one of a group "[]",
// "[ ]", "[/]" or "[a/]", a key "x/" or "a//b") holds no value anybody can
// read. Nor does such a key keep its name when written: "[]" comes back as
// "[General]", "[a/]" as a key "\k" of "[a]", "x/" as a line QSettings then
// cannot read at all. So only its looked-up name is sure, and such a key is
// no sign of a copy written whole: a copy that lacks it lacks no setting
// anybody could read before.
struct Meaning {
    QMap<QString, QVariant> named;  // the keys kept under their looked-up names, with their values
    QSet<QString> unnamed;          // the looked-up names of the others
};

Meaning MeaningOf(const QSettings& settings)
{
    Meaning meaning;
    for (const QString& key : settings.allKeys()) {
        const QString lookedUp = LookedUp(key);
        if (lookedUp == key)
            meaning.named.insert(key.toCaseFolded(), settings.value(key));
        else
            meaning.unnamed.insert(lookedUp.toCaseFolded());
    }
    return meaning;
}

// The text QSettings writes for one value that is no list.
QString WrittenText(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + QLatin1Char(')');
    case QMetaType::QKeySequence:
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double: {
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + QLatin1Char(')');
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default:
        break;
    }
    const bool dateTime = value.userType() == QMetaType::QDateTime;
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        stream << value;
    }
    return QLatin1String(dateTime ? "@DateTime(" : "@Variant(") + QString::fromLatin1(bytes) + QLatin1Char(')');
}

// What QSettings writes for `value`: one text, or one per item of a list it
// writes as a list (the file's escapes keep such texts apart). A value
// QSettings wrote and read back is written as before, so the two compare
// equal here, also where QVariant's == tells a value from itself (a NaN, in
// a list or a map too; a type it cannot compare) or tells apart what is
// written alike (the number set and the text read back).
QStringList WrittenForm(const QVariant& value)
{
    const int type = value.userType();
    if (type != QMetaType::QStringList && (type != QMetaType::QVariantList || value.toList().size() == 1))
        return {WrittenText(value)};
    const QVariantList items = value.toList();
    if (items.isEmpty())
        return {WrittenText(QVariant())};
    QStringList texts;
    for (const QVariant& item : items)
        texts << WrittenText(item);
    return texts;
}

// Whether the file at `path` means what `settings` means, whatever lines
// it holds besides that QSettings cannot read: every key `settings` can
// read, with its value (compared by what QSettings writes for it, see
// WrittenForm()), and no other setting but what the keys `settings` cannot
// read became when written. A key whose name the file also holds in another
// spelling may come back with that one's value: QSettings writes the two as
// one. With `asWritten`, also whether it is as QSettings writes: ended, the
// last line too, and every line read (where QSettings wrote no key it
// cannot read back). A copy cut short lacks its last line break or a key
// that can be read; all else it may lack are lines nobody could read before.
bool Holds(const QString& path, const QSettings& settings, bool asWritten)
{
    bool read = false;
    const QByteArray bytes = ReadAll(path, &read);
    if (!read)
        return false;
    const QSettings written(path, QSettings::IniFormat);
    const Meaning ours = MeaningOf(settings);
    if (asWritten
        && ((written.status() != QSettings::NoError && ours.unnamed.isEmpty())
            || (!bytes.isEmpty() && !bytes.endsWith('\n'))))
        return false;
    const Meaning theirs = MeaningOf(written);
    for (auto it = ours.named.cbegin(); it != ours.named.cend(); ++it) {
        const auto their = theirs.named.constFind(it.key());
        if (their == theirs.named.cend()
            || (WrittenForm(it.value()) != WrittenForm(their.value()) && !ours.unnamed.contains(it.key())))
            return false;
    }
    for (auto it = theirs.named.cbegin(); it != theirs.named.cend(); ++it) {
        if (!ours.named.contains(it.key()) && !ours.unnamed.contains(it.key()))
            return false;
    }
    for (const QString& name : theirs.unnamed) {
        if (!ours.unnamed.contains(name))
            return false;
    }
    return true;
}

// An upper bound of the bytes `value` takes as QSettings writes it, escapes
// of characters outside ASCII included.
qint64 MostBytes(const QVariant& value)
{
    constexpr qint64 kPerChar = 6;  // "\x4e2d"
    constexpr qint64 kOther = 256;  // a type written as "@Type(...)"
    switch (value.type()) {
    case QVariant::StringList: {
        qint64 bytes = 0;
        for (const QString& part : value.toStringList())
            bytes += part.size() * kPerChar + 4;
        return bytes;
    }
    case QVariant::ByteArray:
        return value.toByteArray().size() * 4 + 16;
    default:
        break;
    }
    const QString text = value.toString();
    return text.isEmpty() ? kOther : text.size() * kPerChar + 2;
}

} // namespace

SettingsFile::SettingsFile(const QString& path)
    : m_target(path)
{
    makeCopy();
}

SettingsFile::~SettingsFile()
{
    // The copy's QSettings would write its changes back into the copy as
    // it goes; the copy goes with its folder.
    m_settings.reset();
    if (m_runParent && !m_runDir.isEmpty())
        m_runParent->removeRunDir(m_runDir);
}

QString SettingsFile::RunDirPrefix()
{
    return QLatin1String(kRunDirPrefix);
}

QString SettingsFile::BesideDirPrefix()
{
    // Beside the settings files lie folders named after login ids (the
    // logins' settings and libraries), which the sweep must never take for
    // a copy's: no login id holds a "~".
    return QStringLiteral(".settings~");
}

QStringList SettingsFile::RemoveDeadCopiesIn(const QString& folder)
{
    WorkDir beside(Resolved(folder));
    QStringList removed;
    for (const QString& name : beside.sweepDeadRunDirs({BesideDirPrefix()}))
        removed << beside.filePath(name);
    return removed;
}

void SettingsFile::SetStepHookForTesting(StepHook hook)
{
    stepHook() = std::move(hook);
}

bool SettingsFile::fail(AtomicFile::Reason reason, const QString& path, const QString& error)
{
    m_reason = reason;
    m_reasonPath = path;
    m_error = error;
    return false;
}

bool SettingsFile::failNotRegular()
{
    // Never read, and never replaced: what stands there is nobody's
    // settings file, and a file put in its place would hide it.
    return fail(AtomicFile::Reason::NotRegularFile, m_target,
                QStringLiteral("cannot read %1: it is not a regular file").arg(m_target));
}

bool SettingsFile::makeFolder()
{
    auto work = std::make_unique<WorkDir>();
    m_runDir = work->createRunDir(RunDirPrefix());
    if (!m_runDir.isEmpty()) {
        m_runParent = std::move(work);
        return true;
    }
    // Settings are saved also where the work directory cannot be used (it
    // belongs to another user): then in a run directory beside the file,
    // which tells a live writer's copy from a dead one's as the work
    // directory's do.
    QDir().mkpath(QFileInfo(m_target).absolutePath());
    auto beside = std::make_unique<WorkDir>(Resolved(QFileInfo(m_target).absolutePath()));
    m_runDir = beside->createRunDir(BesideDirPrefix());
    if (!m_runDir.isEmpty()) {
        m_runParent = std::move(beside);
        return true;
    }
    return fail(AtomicFile::Reason::CannotCreateTemporary, m_target,
                QStringLiteral("no copy of %1 to edit: %2; nor beside it: %3")
                    .arg(m_target, work->errorString(), beside->errorString()));
}

bool SettingsFile::makeCopy()
{
    if (!makeFolder())
        return false;
    m_copy = m_runDir + QFileInfo(m_target).fileName();
    RegularFile::Found found = RegularFile::Found::Missing;
    m_before = RegularFile::Read(m_target, &found);
    m_existed = found != RegularFile::Found::Missing;
    if (m_existed) {
        if (found == RegularFile::Found::NotRegular)
            return failNotRegular();
        if (found != RegularFile::Found::File)
            return fail(AtomicFile::Reason::CannotReadSource, m_target,
                        QStringLiteral("cannot read %1").arg(m_target));
        if (!writeCopy(m_before))
            return false;
    }
    m_settings = std::make_unique<QSettings>(m_copy, QSettings::IniFormat);
    return true;
}

bool SettingsFile::writeCopy(const QByteArray& content)
{
    WorkDir run(m_runDir);
    if (!run.openExisting())
        return fail(AtomicFile::Reason::CannotCreateTemporary, m_runDir,
                    QStringLiteral("no copy of %1 to edit: %2").arg(m_target, run.errorString()));
    AtomicFile copy(run, QFileInfo(m_copy).fileName());
    // A copy that dies with the run needs no flush to the disk.
    copy.setSync(false);
    if (copy.open()) {
        copy.device()->write(content);
        ChangeLaterThan(QFile::encodeName(m_copy), copy.nativeTempPath());
    }
    if (!copy.commit())
        return fail(copy.reason(), m_target,
                    QStringLiteral("no copy of %1 to edit: %2").arg(m_target, copy.errorString()));
    return true;
}

bool SettingsFile::takeLaterChanges()
{
    RegularFile::Found found = RegularFile::Found::Missing;
    const QByteArray now = RegularFile::Read(m_target, &found);
    if (found == RegularFile::Found::NotRegular)
        return failNotRegular();
    if (found != RegularFile::Found::File || (m_existed && now == m_before))
        return true;
    if (!writeCopy(now))
        return false;
    m_before = now;
    m_existed = true;
    return true;
}

QVariant SettingsFile::value(const QString& key, const QVariant& fallback) const
{
    return m_settings ? m_settings->value(key, fallback) : fallback;
}

void SettingsFile::setValue(const QString& key, const QVariant& value)
{
    if (m_settings)
        m_settings->setValue(key, value);
}

void SettingsFile::setValueIfMissing(const QString& key, const QVariant& value)
{
    if (!m_settings)
        return;
    const QString group = m_settings->group();
    m_missing.append({group.isEmpty() ? key : group + QLatin1Char('/') + key, value});
}

void SettingsFile::remove(const QString& key)
{
    if (m_settings)
        m_settings->remove(key);
}

bool SettingsFile::contains(const QString& key) const
{
    return m_settings && m_settings->contains(key);
}

void SettingsFile::beginGroup(const QString& prefix)
{
    if (m_settings)
        m_settings->beginGroup(prefix);
}

void SettingsFile::endGroup()
{
    if (m_settings)
        m_settings->endGroup();
}

QStringList SettingsFile::childKeys() const
{
    return m_settings ? m_settings->childKeys() : QStringList();
}

QStringList SettingsFile::allKeys() const
{
    return m_settings ? m_settings->allKeys() : QStringList();
}

AtomicFile::Reason SettingsFile::cutReason(const QString& folder, qint64 size)
{
    // QSettings tells no reason, and sometimes not even that its write
    // failed (nor does QLockFile). Only a cause that holds is named: the
    // file-size limit when the file could pass it, a full disk when the
    // disk has no room for it.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && qint64(limit.rlim_cur) <= size)
        return AtomicFile::Reason::TooLarge;
    if (DiskRoom::Lacks(folder, size, kBlocksBeside))
        return AtomicFile::Reason::CannotWrite;
    return AtomicFile::Reason::CheckFailed;
}

qint64 SettingsFile::mostBytes() const
{
    qint64 bytes = m_before.size();
    if (!m_settings)
        return bytes;
    for (const QString& key : m_settings->allKeys())
        bytes += key.size() * 3 + 2 + MostBytes(m_settings->value(key));  // "%E4%B8%AD", "=", "\n"
    return bytes;
}

bool SettingsFile::fillMissing()
{
    bool gave = false;
    for (const auto& missing : qAsConst(m_missing)) {
        if (!m_settings->contains(missing.first)) {
            m_settings->setValue(missing.first, missing.second);
            gave = true;
        }
    }
    m_missing.clear();
    return gave;
}

QString SettingsFile::checkedName()
{
    // A name of its own for every look: QSettings would answer for a name
    // it has read before from what it read then.
    const QString checked = m_runDir + QLatin1String(kCheckedPrefix) + QString::number(++m_checks)
        + QLatin1Char('-') + QFileInfo(m_copy).fileName();
    const bool named = ::link(QFile::encodeName(m_copy).constData(), QFile::encodeName(checked).constData()) == 0
        || QFile::copy(m_copy, checked);
    return named ? checked : QString();
}

bool SettingsFile::lockTarget(QLockFile& lock)
{
    // Held for moments only, by a writer between its read of the file and
    // its replacement: the first look seldom finds it taken.
    if (lock.tryLock(0))
        return true;
    if (lock.error() == QLockFile::LockFailedError) {
        Step("waiting");
        if (lock.tryLock(kLockWaitMs))
            return true;
    }
    const QString lockPath = m_target + QLatin1String(kLockSuffix);
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return fail(AtomicFile::Reason::Busy, m_target,
                    QStringLiteral("cannot replace %1: another program kept %2 for %3 ms")
                        .arg(m_target, lockPath)
                        .arg(kLockWaitMs));
    case QLockFile::PermissionError:
        return fail(AtomicFile::Reason::CannotCreateTemporary, m_target,
                    QStringLiteral("cannot replace %1: %2 may not be made").arg(m_target, lockPath));
    default: {
        // No folder to make it in, or the lock's few bytes were not taken.
        const QString folder = QFileInfo(m_target).absolutePath();
        const AtomicFile::Reason reason =
            QFileInfo(folder).isDir() ? cutReason(folder, kLockBytes) : AtomicFile::Reason::CannotCreateTemporary;
        return fail(reason, m_target, QStringLiteral("cannot replace %1: %2 cannot be made").arg(m_target, lockPath));
    }
    }
}

bool SettingsFile::save()
{
    if (!m_settings)
        return false;
    // Replacing goes through a new file, which would get past a file its
    // owner made read-only, as QSettings never did: such a file is left alone.
    if (QFileInfo::exists(m_target) && ::access(QFile::encodeName(m_target).constData(), W_OK) != 0)
        return fail(AtomicFile::Reason::CannotReplace, m_target,
                    QStringLiteral("cannot replace %1: it may not be written").arg(m_target));
    // The keys are those of the whole file, whatever group the caller left open.
    while (!m_settings->group().isEmpty())
        m_settings->endGroup();
    QDir().mkpath(QFileInfo(m_target).absolutePath());
    // From the read of the file to its replacement no other writer's save
    // comes in between: what it saved is read here and kept.
    QLockFile lock(m_target + QLatin1String(kLockSuffix));
    if (!lockTarget(lock))
        return false;
    // What another program wrote to the file since the copy was made stays:
    // the changes made here go into what it holds now, key by key, as
    // QSettings merges them.
    if (!takeLaterChanges())
        return false;
    Step("read");
    m_settings->sync();
    if (fillMissing())
        m_settings->sync();
    // QSettings keeps the first error it met, its read's too: a file read
    // with a line it cannot parse says FormatError for good, which would also
    // hide a write that failed later. So the read is no obstacle, and what
    // the copy holds decides.
    const bool clean = m_settings->status() == QSettings::NoError;
    bool read = false;
    const QByteArray after = QFileInfo::exists(m_copy) ? ReadAll(m_copy, &read) : QByteArray();
    const bool copyExists = read;
    if (copyExists ? m_existed && after == m_before : !m_existed) {
        // QSettings wrote nothing new: right when nothing new was to be written.
        const bool nothingLost = clean
            || (copyExists ? Holds(checkedName(), *m_settings, false) : m_settings->allKeys().isEmpty());
        if (!nothingLost)
            return fail(cutReason(m_runDir, mostBytes()), m_target,
                        QStringLiteral("cannot write %1: the changes were not written").arg(m_target));
        return succeeded();
    }
    const QString checked = copyExists ? checkedName() : QString();
    if (checked.isEmpty() || !Holds(checked, *m_settings, true))
        return fail(cutReason(m_runDir, mostBytes()), m_target,
                    QStringLiteral("cannot write %1: the new content was not written whole (%2 bytes)")
                        .arg(m_target)
                        .arg(after.size()));

    AtomicFile out(m_target);
    if (out.open()) {
        out.device()->write(after);
        ChangeLaterThan(QFile::encodeName(m_target), out.nativeTempPath());
    }
    if (!out.commit())
        return fail(out.reason(), out.reasonPath().isEmpty() ? m_target : out.reasonPath(), out.errorString());
    m_before = after;
    m_existed = true;
    return succeeded();
}

bool SettingsFile::succeeded()
{
    m_reason = AtomicFile::Reason::None;
    m_reasonPath.clear();
    m_error.clear();
    return true;
}
