#include "packageinstaller.h"

#include "diskroom.h"
#include "packagecache.h"
#include "sessionprocess.h"

#include "wayout.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String kPromptMarker("[sudo]");
const QLatin1String kInstalledMarker("quillon installed");
const QString kSettingUpMarker = QStringLiteral("正在设置");
const QString kRetryMarker = QStringLiteral("请重试");
const QString kErrorMarker = QStringLiteral("有错误发生");
const QLatin1String kConflictMarker("conflicts with");

// The supervisor: a shell with this script and no word of data in it (sudo
// and sudo's arguments come as arguments). Its standard output and error are
// the installation's output files, locked: it, sudo and all they start hold
// that lock while they run. It notes on descriptor 3, the installation's
// status file, that it runs, then sudo's exit status; sudo does not get that
// descriptor. A hang-up, an interrupt or a termination sent to it passes it
// by: it runs on until sudo ends and notes sudo's status. A signal sent to
// its process group reaches sudo, whose actions stay the defaults.
const char kShell[] = "/bin/sh";
const char kSupervisorName[] = "quillon-install";
const char kSupervisorScript[] = "trap : HUP INT TERM\n"
                                 "printf 'started\\n' >&3\n"
                                 "\"$@\" 3>&-\n"
                                 "printf '%s\\n' \"$?\" >&3\n";

// How long a start waits for another start that is beginning an
// installation just now.
const int kLockWaitMs = 1000;
// How often the way out looks at an installation it waits for.
const int kEndSliceMs = 50;
// The most one look reads of an output file: a flood is read over a few looks.
const int kMostPerLook = 1024 * 1024;
// The most of a line still being written that is kept back for its end; a
// longer one (a progress display that only returns to its start) goes on
// in pieces.
const int kLongestUnfinishedLine = 64 * 1024;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// How many bytes at the end of `bytes` may be the start of a marker, or of
// a character, that the bytes to come complete: a piece cut before them
// keeps every marker whole.
int unfinishedTail(const QByteArray& bytes)
{
    static const QList<QByteArray> markers = [] {
        QList<QByteArray> list;
        for (const QString& marker : {QString(kPromptMarker), QString(kInstalledMarker), kSettingUpMarker, kRetryMarker,
                                      kErrorMarker, QString(kConflictMarker), QStringLiteral("retry")})
            list << marker.toLocal8Bit();
        return list;
    }();
    static const int longest = [] {
        int most = 0;
        for (const QByteArray& marker : markers)
            most = qMax(most, marker.size());
        return most;
    }();
    const int size = bytes.size();
    for (int keep = qMin(size, longest - 1); keep > 0; --keep) {
        const char* tail = bytes.constData() + size - keep;
        for (const QByteArray& marker : markers) {
            // Case aside, which keeps back a few bytes too many at worst.
            if (keep < marker.size() && qstrnicmp(tail, keep, marker.constData(), keep) == 0)
                return keep;
        }
    }
    // A character's bytes go on together.
    int lead = size - 1;
    while (lead >= 0 && lead > size - 4 && (uchar(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return 0;
    const uchar first = uchar(bytes[lead]);
    const int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return size - lead < length ? size - lead : 0;
}

} // namespace

PackageInstaller::PackageInstaller(QObject* parent)
    : QObject(parent)
    , m_follow(new QTimer(this))
{
    qRegisterMetaType<PackageInstaller::Outcome>("PackageInstaller::Outcome");
    m_follow->setInterval(kFollowMs);
    connect(m_follow, &QTimer::timeout, this, &PackageInstaller::Follow);
}

PackageInstaller::~PackageInstaller()
{
    // A sudo still waiting for a password gets its end of input and goes.
    // One that has it runs on: the installation is nobody's object.
    Cancel();
}

void PackageInstaller::SetPasswordProvider(PasswordProvider provider)
{
    m_provider = std::move(provider);
}

QStringList PackageInstaller::InstallArguments(const QString& osType, const QString& packagePath)
{
    if (osType == QLatin1String("neokylin"))
        return {QStringLiteral("-S"), QStringLiteral("rpm"), QStringLiteral("-Uvh"), packagePath};
    return {QStringLiteral("-S"), QStringLiteral("dpkg"), QStringLiteral("-i"), packagePath};
}

QString PackageInstaller::SudoPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("sudo"));
}

bool PackageInstaller::IsSuccessText(const QString& text, bool standardOutput)
{
    return text.contains(kInstalledMarker) || (standardOutput && text.contains(kSettingUpMarker));
}

bool PackageInstaller::IsRetryText(const QString& text)
{
    return text.toLower().contains(QLatin1String("retry")) || text.contains(kRetryMarker);
}

bool PackageInstaller::IsErrorText(const QString& text)
{
    return text.contains(kErrorMarker) || text.contains(kConflictMarker);
}

bool PackageInstaller::IsErrorLine(const QString& line)
{
    return IsErrorText(line) && !IsRetryText(line);
}

bool PackageInstaller::UnderWay()
{
    return InstallationFolder::UnderWay();
}

PackageInstaller::Outcome PackageInstaller::Judge(bool errorLine, bool successMarker, int status)
{
    if (errorLine)
        return Outcome::Failed;
    if (status >= 0 && !InstallationFolder::IsSignalStatus(status))
        return status == 0 ? Outcome::Succeeded : Outcome::Failed;
    // sudo was ended by a signal, or the supervisor before it could note
    // sudo's status: neither is dpkg's outcome. dpkg may have run on to its
    // end, and what it said tells; where it said nothing, nobody knows.
    return successMarker ? Outcome::Succeeded : Outcome::Unknown;
}

PackageInstaller::Outcome PackageInstaller::Judge(InstallationFolder& ended)
{
    const bool errorLine = ended.AnyLine(InstallationFolder::kStandardError,
                                         [](const QByteArray& line) { return IsErrorLine(Decode(line)); });
    const bool successMarker = ended.AnyLine(InstallationFolder::kStandardOutput,
                                             [](const QByteArray& line) { return IsSuccessText(Decode(line), true); })
        || ended.AnyLine(InstallationFolder::kStandardError,
                         [](const QByteArray& line) { return IsSuccessText(Decode(line), false); });
    return Judge(errorLine, successMarker, ended.Status());
}

QList<PackageInstaller::Outcome> PackageInstaller::ClaimEndedInstallations()
{
    QList<Outcome> outcomes;
    InstallationFolder folder;
    if (folder.Open(false))
        folder.ClaimEnded([&outcomes](InstallationFolder& ended) { outcomes << Judge(ended); });
    return outcomes;
}

bool PackageInstaller::Start(const QString& packagePath, const QString& expectedMd5, const QString& osType)
{
    m_error.clear();
    m_failureReason.clear();
    m_startFailure = StartFailure::None;
    m_startFoundOneUnderWay = false;
    if (IsRunning()) {
        m_startFoundOneUnderWay = true;
        m_error = QStringLiteral("an installation is still running");
        return false;
    }
    // An absolute path can never be taken for an option of dpkg or rpm.
    const QString path = QFileInfo(packagePath).absoluteFilePath();
    if (expectedMd5.isEmpty())
        return NotStarted(StartFailure::PackageRefused, QStringLiteral("no expected package md5"));
    QString local;
    if (!PackageCache::Matches(path, expectedMd5, &local))
        return NotStarted(StartFailure::PackageRefused,
                          QStringLiteral("package md5 check failed local:%1 expected:%2").arg(local, expectedMd5));
    const QString sudo = SudoPath();
    if (sudo.isEmpty())
        return NotStarted(StartFailure::SudoMissing, QStringLiteral("sudo could not be started: it was not found"));

    const QString place = QDir::cleanPath(InstallationFolder::Path());
    const QString noFiles = QStringLiteral("无法在文件夹“%1”中创建安装所需的文件").arg(place);
    InstallationFolder folder;
    if (!folder.Open(true)) {
        const QString error = QStringLiteral("no place for the installation: %1").arg(folder.ErrorString());
        if (!folder.FolderReason().isEmpty())
            return NoPlace(error, folder.FolderReason());
        // A lock file that a full disk let nobody make is no room either.
        if (DiskRoom::Lacks(place, 1))
            return NoPlace(error, noFiles);
        return NotStarted(StartFailure::Other, error,
                          QStringLiteral("无法打开安装用的锁文件“%1/%2”").arg(place, QLatin1String(InstallationFolder::kLock)));
    }
    // Held from the look for an installation under way until this one's
    // output files are locked and handed on: two starts at once never both
    // begin one.
    if (!folder.LockWithin(kLockWaitMs)) {
        m_startFoundOneUnderWay = true;
        m_error = QStringLiteral("another installation is being started");
        return false;
    }
    // Installations that ended while nobody followed them are told before
    // this one begins.
    folder.ClaimEnded([this](InstallationFolder& ended) { emit earlierEnded(Judge(ended)); });
    if (folder.AnyRunning()) {
        m_startFoundOneUnderWay = true;
        m_error = QStringLiteral("another installation is under way");
        return false;
    }
    UniqueFd outWrite;
    UniqueFd errWrite;
    UniqueFd statusWrite;
    if (!folder.Begin(&outWrite, &errWrite, &statusWrite))
        return NoPlace(QStringLiteral("no place for the installation: %1").arg(folder.ErrorString()), noFiles,
                       InstallationFolder::RoomBytes());
    int input[2] = {-1, -1};
    const bool ready = ::pipe2(input, O_CLOEXEC) == 0;
    UniqueFd inputRead(input[0]);
    UniqueFd inputWrite(input[1]);
    Channel out{folder.OpenForReading(InstallationFolder::kStandardOutput), {}};
    Channel err{folder.OpenForReading(InstallationFolder::kStandardError), {}};
    if (!ready || !out.fd.valid() || !err.fd.valid()) {
        const QString why = errnoText();
        folder.Discard();
        return NotStarted(StartFailure::Other, QStringLiteral("no place for the installation: %1").arg(why),
                          QStringLiteral("无法为sudo建立输入和输出：%1").arg(why));
    }
    // An answer never waits for sudo to read.
    ::fcntl(inputWrite.get(), F_SETFL, O_NONBLOCK);

    QList<QByteArray> arguments{"sh", "-c", kSupervisorScript, kSupervisorName, QFile::encodeName(sudo)};
    for (const QString& argument : InstallArguments(osType, path))
        arguments << QFile::encodeName(argument);
    SessionProcess::Descriptors fds;
    fds.input = inputRead.get();
    fds.output = outWrite.get();
    fds.error = errWrite.get();
    fds.extra[0] = statusWrite.get();
    QString why;
    const qint64 supervisor = SessionProcess::Start(kShell, arguments, fds, &why);
    if (supervisor < 0) {
        outWrite.reset();
        errWrite.reset();
        folder.Discard();
        return NotStarted(StartFailure::Other, QStringLiteral("sudo could not be started: %1").arg(why),
                          QStringLiteral("无法启动sudo：%1").arg(why));
    }
    // The supervisor and what it starts hold the output files' locks now,
    // for as long as any of them runs: this process keeps no writer.
    outWrite.reset();
    errWrite.reset();
    statusWrite.reset();
    folder.Unlock();

    m_folder = std::move(folder);
    m_input = std::move(inputWrite);
    m_out = std::move(out);
    m_err = std::move(err);
    m_endClaimed = false;
    m_stderrTail.clear();
    m_sinceStart.start();
    m_promptsAnswered = 0;
    m_successMarker = false;
    m_failed = false;
    m_heldBack.clear();
    ++m_run;
    m_following = true;
    m_follow->start();
    return true;
}

bool PackageInstaller::NotStarted(StartFailure failure, const QString& error, const QString& reason)
{
    m_startFailure = failure;
    m_error = error;
    m_failureReason = reason;
    return false;
}

bool PackageInstaller::NoPlace(const QString& error, const QString& why, qint64 bytes)
{
    const bool full = DiskRoom::Lacks(InstallationFolder::Path(), bytes);
    return NotStarted(StartFailure::NoPlace, error, full ? why + QStringLiteral("，磁盘已满") : why);
}

void PackageInstaller::Cancel()
{
    m_input.reset();
}

QString PackageInstaller::Decode(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLocal8Bit(nul >= 0 ? bytes.left(nul) : bytes);
}

QString PackageInstaller::WithoutPrompt(const QString& text)
{
    QString rest = text;
    int at;
    while ((at = rest.indexOf(kPromptMarker)) >= 0) {
        const int lineEnd = rest.indexOf(QLatin1Char('\n'), at);
        rest.remove(at, lineEnd < 0 ? rest.size() - at : lineEnd + 1 - at);
    }
    return rest;
}

QByteArray PackageInstaller::TakeReady(Channel& channel, bool ended)
{
    QByteArray fresh;
    char block[64 * 1024];
    channel.more = false;
    while (channel.fd.valid()) {
        if (fresh.size() >= kMostPerLook) {
            channel.more = true;
            break;
        }
        const ssize_t n = ::read(channel.fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        fresh.append(block, int(n));
    }
    channel.pending += fresh;
    const int size = channel.pending.size();
    int ready = channel.pending.lastIndexOf('\n') + 1;
    // A line still being written is handed on once it is whole. One that
    // does not grow any more is taken as it is: sudo's prompt waits for its
    // answer, and nothing else may wait for ever either. So is the rest once
    // sudo has ended and all was read.
    const bool prompt = channel.pending.indexOf(kPromptMarker.data(), ready) >= 0;
    if ((ended && !channel.more) || prompt || fresh.isEmpty())
        ready = size;
    else if (size - ready > kLongestUnfinishedLine)
        ready = size - unfinishedTail(channel.pending);
    const QByteArray taken = channel.pending.left(ready);
    channel.pending.remove(0, ready);
    return taken;
}

bool PackageInstaller::TakeChunk(bool standardOutput, const QByteArray& bytes, QString& text)
{
    if (bytes.isEmpty())
        return false;
    text = Decode(bytes);
    // A lone "#" is a progress mark of the tools, nothing to show.
    if (text == QLatin1String("#"))
        return false;
    if (!standardOutput) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (IsErrorLine(line))
                m_failed = true;
        }
    }
    if (IsSuccessText(text, standardOutput))
        m_successMarker = true;
    return true;
}

void PackageInstaller::Show(const QString& text)
{
    // A failure shows what led to it, also what came after a success marker.
    if (m_failed && !m_heldBack.isEmpty()) {
        emit output(m_heldBack);
        m_heldBack.clear();
    }
    if (text.isEmpty())
        return;
    if (m_successMarker && !m_failed)
        m_heldBack += text;
    else
        emit output(text);
}

void PackageInstaller::ReadStandardOutput()
{
    HandleStandardOutput(TakeReady(m_out, false));
}

void PackageInstaller::ReadStandardError()
{
    HandleStandardError(TakeReady(m_err, false));
}

void PackageInstaller::HandleStandardOutput(const QByteArray& bytes)
{
    QString text;
    if (TakeChunk(true, bytes, text))
        Show(text);
}

void PackageInstaller::HandleStandardError(const QByteArray& bytes)
{
    QString text;
    if (!TakeChunk(false, bytes, text))
        return;
    // The prompt may arrive in pieces; look for it in what is left of the
    // current line as well.
    const QString line = m_stderrTail + text;
    const bool prompt = line.contains(kPromptMarker);
    m_stderrTail = prompt ? QString() : line.mid(line.lastIndexOf(QLatin1Char('\n')) + 1).right(kPromptMarker.size());

    Show(WithoutPrompt(text));
    if (prompt)
        AnswerPrompt();
}

void PackageInstaller::AnswerPrompt()
{
    // sudo has ended already: the prompt is only a line of its output.
    if (!m_following)
        return;
    const bool retry = m_promptsAnswered > 0;
    // Asking again needs someone to answer, and the program is leaving.
    if (retry && m_unattended) {
        Cancel();
        return;
    }
    QString password;
    // The provider may run a dialog; the installation can end meanwhile,
    // and so can this installer: the call runs on a copy.
    const PasswordProvider provider = m_provider;
    const quint64 run = m_run;
    QPointer<PackageInstaller> self(this);
    m_asking = true;
    const bool given = provider && provider(retry, password);
    if (!self)
        return;
    m_asking = false;
    if (run != m_run || !m_following || !m_input.valid()) {
        password.fill(QChar(0));
        return;
    }
    if (!given) {
        Cancel();
        return;
    }
    QByteArray line = password.toLocal8Bit();
    line.append('\n');
    UniqueFd::writeAll(m_input.get(), line.constData(), std::size_t(line.size()));
    line.fill('\0');
    password.fill(QChar(0));
    ++m_promptsAnswered;
}

void PackageInstaller::Follow()
{
    if (!m_following)
        return;
    const quint64 run = m_run;
    QPointer<PackageInstaller> self(this);
    ReadStandardOutput();
    // May ask for a password, in a dialog.
    ReadStandardError();
    if (!self || run != m_run || !m_following)
        return;
    if (m_folder.Ended())
        OnEnded();
}

void PackageInstaller::OnEnded()
{
    StopFollowing();
    TakeRest(true);
    TakeRest(false);
    const Outcome outcome = Judge(m_failed, m_successMarker, m_folder.Status());
    m_endClaimed = m_folder.ClaimEnd();
    // Its files are no more use to anyone once nothing writes them; else,
    // or unclaimed, they are left for the next start.
    if (m_endClaimed && !m_folder.Running())
        m_folder.Remove();
    else
        m_folder.LetGo();
    m_out = Channel();
    m_err = Channel();
    // What was held back after a success marker belongs to any end that is
    // no success.
    if (outcome != Outcome::Succeeded && !m_heldBack.isEmpty())
        emit output(m_heldBack);
    m_heldBack.clear();
    emit finished(outcome);
}

void PackageInstaller::TakeRest(bool standardOutput)
{
    // Everything sudo and dpkg wrote is in the file by now, a flood at the
    // last moment too, which is read in pieces. What something they left
    // running may write from now on is not theirs: the end is where the
    // file ends now.
    Channel& channel = standardOutput ? m_out : m_err;
    struct stat st;
    const off_t end = channel.fd.valid() && ::fstat(channel.fd.get(), &st) == 0 ? st.st_size : 0;
    QByteArray bytes;
    do {
        bytes = TakeReady(channel, true);
        if (channel.more && ::lseek(channel.fd.get(), 0, SEEK_CUR) >= end) {
            bytes += channel.pending;
            channel.pending.clear();
            channel.more = false;
        }
        if (standardOutput)
            HandleStandardOutput(bytes);
        else
            HandleStandardError(bytes);
    } while (channel.more);
}

void PackageInstaller::StopFollowing()
{
    m_following = false;
    m_follow->stop();
    m_input.reset();
}

void PackageInstaller::SetUnattended()
{
    m_unattended = true;
    // A question open now (the program leaves from within its dialog) gets
    // no answer: sudo is told there is none.
    if (m_asking)
        Cancel();
}

bool PackageInstaller::AwaitEnd(int boundMs)
{
    SetUnattended();
    if (!IsRunning())
        return true;
    const QDeadlineTimer bound(boundMs);
    QElapsedTimer sinceLook;
    sinceLook.start();
    QPointer<PackageInstaller> self(this);
    bool ended = true;
    WayOut::Instance()->AwaitStep([&] {
        if (!self || !m_following)
            return true;
        if (bound.hasExpired()) {
            ended = false;
            LeaveRunning();
            return true;
        }
        // Asked every few milliseconds; the files are looked at a little
        // less often.
        if (sinceLook.elapsed() >= kEndSliceMs) {
            sinceLook.restart();
            Follow();
            if (self && m_following)
                GiveUpUnaskedPassword();
        }
        return !self || !m_following;
    });
    return ended;
}

void PackageInstaller::GiveUpUnaskedPassword()
{
    // A prompt in words the installer does not know, or one a full disk
    // lost, is never answered: that sudo would wait for ever. One that
    // needed no password (the superuser, a rule without one) is not kept
    // from anything by an end of input.
    if (m_promptsAnswered == 0 && m_input.valid() && m_sinceStart.hasExpired(kAskWithinMs))
        Cancel();
}

void PackageInstaller::LeaveRunning()
{
    StopFollowing();
    m_folder.LetGo();
    m_out = Channel();
    m_err = Channel();
}
