/*
 * Gathers helpers shared by the tools. Paths are built from XDG_CONFIG_HOME or the home directory
 * and from build-time install directories. A client id is hashed from a network interface's
 * hardware address. TLS configurations trust the bundled CA, alone or together with system CAs
 * loaded once on a background thread. There are file checks and hashes, version comparison,
 * process queries, request parameters and a SIGSEGV record. The crash path depends on order:
 * SegvHandlerInstall prepares the directory descriptor, UTC offset and unwinder before installing
 * the handler.
 */
#include "utils.h"

#include "atomicfile.h"
#include "boundedlog.h"
#include "config.h"
#include "processrunner.h"
#include "processtable.h"
#include "quillon_build_config.h"
#include "regularfile.h"
#include "settingsreader.h"
#include "uniquefd.h"
#include "workdir.h"
#include "zip.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QRegExp>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <cerrno>
#include <future>
#include <csignal>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

// Resources compiled into a static library are not registered by
// themselves; Q_INIT_RESOURCE must be expanded at global namespace.
static void initServerCertResource()
{
    Q_INIT_RESOURCE(servercert);
}

namespace {

// The value of an environment variable holding a directory, or the fallback
// when it is unset or empty, with exactly one "/" guaranteed at the end.
QString dirFromEnv(const char* name, const QString& fallback)
{
    QString dir = qEnvironmentVariable(name);
    if (dir.isEmpty())
        dir = fallback;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

QString Utils::GetConfigDirPath()
{
    // With XDG_CONFIG_HOME unset and home /home/u this gives "/home/u/.config/fcitx-quillon/"; the
    // other config paths below are built on it.
    return dirFromEnv("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))
        + QStringLiteral("fcitx-quillon/");
}

QString Utils::GetQuillONInstallDirPath()
{
    return QStringLiteral(QUILLON_DATA_DIR);
}

QString Utils::GetBinFilePath()
{
    return QStringLiteral(QUILLON_BIN_DIR);
}

QString Utils::GetWordlibToolPath()
{
    return GetBinFilePath() + QStringLiteral("quillon-wl-tool");
}

QString Utils::GetTmpDir()
{
    return WorkDir::defaultPath();
}

QString Utils::GetCategoryWordlibPath()
{
    return GetConfigDirPath() + QStringLiteral("wordlib/category/");
}

QString Utils::GetInstalledWordlibPath()
{
    return GetQuillONInstallDirPath() + QStringLiteral("wordlib/");
}

QString Utils::GetSaveNewVersionInfoPath()
{
    return GetConfigDirPath() + QStringLiteral("new_version_info.ini");
}

QString Utils::GetUserHomeLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void Utils::AppendFrameSuffix(QString& text)
{
    text += QStringLiteral("-fcitx");
}

bool Utils::MakeDir(const QString& path)
{
    // An existing directory returns true without calling mkpath; mkpath also creates missing
    // parents and returns false when it cannot.
    if (QDir(path).exists())
        return true;
    return QDir().mkpath(path);
}

// ---------------------------------------------------------------- client id

QString Utils::ClientIdFromInterfaces(const QList<InterfaceRecord>& interfaces)
{
    QString source;
    for (const InterfaceRecord& record : interfaces) {
        // The first interface in the list that is up, running and not loopback decides. With none,
        // the empty source is still hashed, so the result is always 32 lowercase hex digits.
        if (record.up && record.running && !record.loopback) {
            source = record.hardwareAddress;
            break;
        }
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString Utils::GethostMac()
{
    QList<InterfaceRecord> records;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        InterfaceRecord record;
        record.up = flags.testFlag(QNetworkInterface::IsUp);
        record.running = flags.testFlag(QNetworkInterface::IsRunning);
        record.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        record.hardwareAddress = iface.hardwareAddress();
        records.append(record);
    }
    // Flags are copied into plain records, which lets ClientIdFromInterfaces work on any list, not
    // only on real interfaces.
    return ClientIdFromInterfaces(records);
}

// ---------------------------------------------------------------- TLS

QSslConfiguration Utils::GetQsslConfig()
{
    // A function-local static runs the resource registration once, on the first call, even when
    // several threads call at once.
    static const bool registered = (initServerCertResource(), true);
    Q_UNUSED(registered);
    // Only the product CA is trusted. Setting the list, even an empty one,
    // also stops Qt from loading the system CAs on demand, so a missing
    // resource makes every handshake fail instead of trusting anything else.
    QList<QSslCertificate> cas;
    QFile file(QStringLiteral(":/lumora_server.cer"));
    if (file.open(QIODevice::ReadOnly))
        cas = QSslCertificate::fromData(file.readAll(), QSsl::Der);
    QSslConfiguration config;
    config.setCaCertificates(cas);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

namespace {

// A thread of its own rather than the pool: a pool task that has not started
// yet would be run by whichever thread waits for it, the GUI thread included.
const std::shared_future<QList<QSslCertificate>>& systemCaLoad()
{
    static const std::shared_future<QList<QSslCertificate>> load = [] {
        // std::launch::async starts a new thread at once, and share() lets every caller wait on
        // and read the same result.
        auto future =
            std::async(std::launch::async, [] { return QSslConfiguration::systemCaCertificates(); }).share();
        // The loading thread reads Qt's network globals: a program that
        // quits before it is done waits for it while they still exist,
        // rather than in the static destructors that tear them down.
        qAddPostRoutine([] { systemCaLoad().wait(); });
        return future;
    }();
    return load;
}

} // namespace

void Utils::PreloadSystemCaCertificates()
{
    // This only starts the load; calling it early lets the system CAs be read while the program
    // does other work.
    systemCaLoad();
}

QSslConfiguration Utils::GetQsslConfigWithSystemCas()
{
    QSslConfiguration config = GetQsslConfig();
    // get() blocks until the background load has ended; the system CAs come first, followed by the
    // bundled one from GetQsslConfig.
    config.setCaCertificates(systemCaLoad().get() + config.caCertificates());
    return config;
}

// ---------------------------------------------------------------- files

QString Utils::GetVersion()
{
    RegularFile::Found found = RegularFile::Found::Missing;
    QByteArray content = RegularFile::Read(GetQuillONInstallDirPath() + QStringLiteral("version.txt"), &found);
    if (found != RegularFile::Found::File)
        return QString();
    // The content is cut at the first NUL byte, then surrounding whitespace and line breaks are
    // trimmed. A missing or non-regular file gives an empty string.
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    return QString::fromUtf8(content).trimmed();
}

QString Utils::GetFileMD5(const QString& path, RegularFile::Found* found)
{
    const RegularFile held(path);
    if (found)
        *found = held.found();
    QFile file;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!held.open(file) || !hash.addData(&file)) {
        // Only a file that was found but could not be opened or read is reported as Unreadable;
        // other states from RegularFile stay as they were.
        if (found && held.found() == RegularFile::Found::File)
            *found = RegularFile::Found::Unreadable;
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool Utils::CopyFileForce(const QString& src, const QString& dst)
{
    // A missing source returns false before the destination is touched.
    if (!QFileInfo::exists(src))
        return false;
    const bool hadTarget = QFileInfo::exists(dst);
    if (!AtomicFile::copyFile(src, dst, true))
        return false;
    // Without a previous destination there is nothing to keep, and an older
    // backup would no longer be the destination's previous state.
    if (!hadTarget)
        QFile::remove(dst + QStringLiteral(".bak"));
    return true;
}

bool Utils::IsValidWordLibFile(const QFileInfo& file)
{
    QFile f;
    if (!RegularFile(file.absoluteFilePath()).open(f))
        return false;
    const QByteArray head = f.read(4);
    if (head.size() < 4)
        return false;
    // The four bytes are assembled little-endian whatever the host's byte order: bytes 94 19 09 14
    // give 0x14091994.
    const quint32 magic = quint32(quint8(head[0])) | quint32(quint8(head[1])) << 8
        | quint32(quint8(head[2])) << 16 | quint32(quint8(head[3])) << 24;
    return magic == 0x14091994u;
}

bool Utils::IsWholeWordLibFile(const QString& path)
{
    constexpr qint64 kHeaderSize = 3072;
    constexpr qint64 kPageSize = 1024;
    const QFileInfo info(path);
    const qint64 size = info.size();
    // A whole file is the header plus full pages: 3072 + 5 × 1024 = 8192 bytes passes, while 8000
    // does not. The size test runs before the file is opened to read its magic.
    return info.isFile() && size >= kHeaderSize && (size - kHeaderSize) % kPageSize == 0
        && IsValidWordLibFile(info);
}

bool Utils::DepressedZlibFile(const QString& archivePath, const QString& destDir)
{
    return zip_unpack_into(archivePath, destDir);
}

// ---------------------------------------------------------------- versions, domain

bool Utils::ValidUrl(const QString& s)
{
    // An empty string counts as valid.
    if (s.isEmpty())
        return true;
    QRegExp ipv4(QStringLiteral(
        "((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
    // This accepts one or two dot-ended labels followed by a lowercase tail of at most 62 letters.
    // "example.com" and "a.b.com" match; "a.b.c.com" and "example.COM" do not.
    QRegExp host(QStringLiteral("([a-zA-Z0-9][-a-zA-Z0-9]{0,62}\\.){1,2}([a-z]{0,62})"));
    return ipv4.exactMatch(s) || host.exactMatch(s);
}

bool Utils::HasNewVersion()
{
    const QString recordPath = GetSaveNewVersionInfoPath();
    if (!QFileInfo::exists(recordPath))
        return false;
    const QString latest = SettingsReader(recordPath)->value(QStringLiteral("new_version_info/version")).toString();
    const QString installed = SettingsReader(GetQuillONInstallDirPath() + QStringLiteral("updater.ini"))
                                  ->value(QStringLiteral("package_info/version"))
                                  .toString();
    // The announced version comes from new_version_info.ini and the installed one from the install
    // directory's updater.ini. A missing key reads as an empty string, which IsNewerVersion treats
    // as not newer.
    return IsNewerVersion(installed, latest);
}

bool Utils::IsNewerVersion(const QString& installed, const QString& latest)
{
    if (latest.isEmpty() || installed.isEmpty() || latest == installed)
        return false;
    const QStringList n = latest.split(QLatin1Char('.'));
    const QStringList l = installed.split(QLatin1Char('.'));
    // Versions with different part counts are never compared: installed "1.2" against latest
    // "1.2.1" gives false.
    if (n.size() != l.size() || n.isEmpty())
        return false;
    for (int i = 0; i < n.size(); ++i) {
        const int np = n[i].toInt();
        const int lp = l[i].toInt();
        // Parts compare as integers, so installed "1.2.9" against latest "1.2.10" finds 9 < 10 and
        // returns true. A non-numeric part reads as 0.
        if (np != lp)
            return lp < np;
    }
    return false;
}

int Utils::GetInterval(TASK_TYPE)
{
    // Every task type gets the same interval.
    return 21600000;
}

// ---------------------------------------------------------------- processes

namespace {
constexpr int kProcessWaitMs = 10000;
} // namespace

bool Utils::IsProcessOn(const QString& name)
{
    if (name.isEmpty())
        return false;
    const ProcessRunner::Result ps =
        ProcessRunner::run(QStringLiteral("ps"), {QStringLiteral("-ef")}, kProcessWaitMs);
    // A ps that cannot be started counts as the process not running.
    if (!ps.started())
        return false;
    const QByteArray word = name.toUtf8();
    for (const QByteArray& line : ps.standardOutput.split('\n')) {
        // Lines containing "grep" are skipped, so a grep that searches for the name does not count
        // as the process. Whether a line holds the name is decided by ProcessTable::HasWord.
        if (!line.contains("grep") && ProcessTable::HasWord(line, word))
            return true;
    }
    return false;
}

bool Utils::kill_process_by_name(const QString& name)
{
    // A true result only says that killall was started, not that any process was found or ended.
    return ProcessRunner::run(QStringLiteral("killall"), {name}, kProcessWaitMs).started();
}

// ---------------------------------------------------------------- tool log

void Utils::WriteLogToFile(const QString& text)
{
    const QString dir = GetConfigDirPath();
    MakeDir(dir);
    // One line per open, written in one piece, so lines of concurrent
    // writers do not interleave.
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + text + QStringLiteral("\r\n");
    BoundedLog::append(dir + QStringLiteral("config_tools.log"), line.toUtf8());
}

// ---------------------------------------------------------------- request parameters

void Utils::AddSystemExtraParamer(QString& url, OPType type)
{
    // Each value is only computed when the URL still lacks it.
    const QString version = url.contains(QLatin1String("version")) ? QString() : GetVersion();
    // -1 and empty strings mark values the URL already holds. The second overload checks the URL
    // again, so it never appends them.
    const int os = url.contains(QLatin1String("fromos")) ? -1 : GetOSTypeIndex();
    const QString clientId = url.contains(QLatin1String("clientid")) ? QString() : GethostMac();
    AddSystemExtraParamer(url, type, version, os, clientId);
}

void Utils::AddSystemExtraParamer(QString& url, OPType type, const QString& version,
                                  int osTypeIndex, const QString& clientId)
{
    auto encoded = [](const QString& value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    if (!url.contains(QLatin1String("version"))) {
        url += url.contains(QLatin1Char('?')) ? QStringLiteral("&version=") : QStringLiteral("?version=");
        url += encoded(version);
    }
    if (!url.contains(QLatin1String("fromos")))
        url += QStringLiteral("&fromos=") + QString::number(osTypeIndex);
    if (!url.contains(QLatin1String("clientid")))
        url += QStringLiteral("&clientid=") + encoded(clientId);
    if (!url.contains(QLatin1String("optype")))
        url += QStringLiteral("&optype=") + QString::number(int(type));
}

QString Utils::GetOSType()
{
    // A missing key reads as an empty string, which OSTypeIndexOf maps to -1.
    return SettingsReader(Config::GetUpdaterIniPath())->value(QStringLiteral("package_info/os_type"), QString()).toString();
}

int Utils::GetOSTypeIndex()
{
    return OSTypeIndexOf(GetOSType());
}

int Utils::OSTypeIndexOf(const QString& osType)
{
    static const struct {
        const char* name;
        int number;
    } table[] = {{"uos", 2}, {"win", 1}, {"kylin", 4}, {"nfs", 5}, {"kylinp", 6}};
    for (const auto& entry : table) {
        // Names compare case-insensitively and as a whole: "UOS" gives 2 and "kylin" gives 4, but
        // "kylinpro" matches no entry and gives -1.
        if (osType.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.number;
    }
    return -1;
}

QString Utils::GetRealPhraseFilePath()
{
    return Config::PerLoginDir(GetConfigDirPath() + QStringLiteral("phrase/"), true)
        + QStringLiteral("user_phrase.txt");
}

QString Utils::GetPhraseFilePath()
{
    // The working copy always lives in the configuration directory; the
    // installed file is only a read-only seed (GetPhraseSeedFilePath).
    return Config::PerLoginDir(GetConfigDirPath() + QStringLiteral("tmp/phrase/"), true)
        + QStringLiteral("user_phrase.txt");
}

QString Utils::GetPhraseSeedFilePath()
{
    const QString path = Config::PerLoginDir(GetQuillONInstallDirPath() + QStringLiteral("phrase/"), false)
        + QStringLiteral("user_phrase.txt");
    // An empty string means there is no seed, because the installed file is missing or is not a
    // regular file.
    return QFileInfo(path).isFile() ? path : QString();
}

// ---------------------------------------------------------------- crash record

namespace {

// Everything the handler needs is prepared beforehand: inside a signal
// handler only async-signal-safe calls are allowed.
int g_configDirFd = -1;
// prepareCrashRecord sets both values, and the handler only reads them.
long g_utcOffsetSeconds = 0;

void putDigits(char* out, long value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        // Exactly width digits are written from the right, zero-padded: value 7 with width 2 gives
        // "07", and digits beyond width are dropped.
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// "yyyy-MM-dd-hh-mm-ss\n" of the local time, from arithmetic only.
void formatDumpTime(char out[21])
{
    const long long t = static_cast<long long>(::time(nullptr)) + g_utcOffsetSeconds;
    long long days = t / 86400;
    long secs = long(t % 86400);
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder; borrowing
    // one day keeps secs within 0 to 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    // Days are shifted to count from 0000-03-01, with months counted from March so that a leap day
    // falls at the end of a year. For 1970-01-01: days 719468, era 4, doe 135080, yoe 369, doy 306
    // and mp 10, hence day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = long(days - era * 146097);
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 to 9 are March to December; 10 and 11 are January and February, which belong to the
    // next year.
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = long(yoe + era * 400) + (month <= 2 ? 1 : 0);
    putDigits(out, year, 4);
    out[4] = '-';
    putDigits(out + 5, month, 2);
    out[7] = '-';
    putDigits(out + 8, day, 2);
    out[10] = '-';
    putDigits(out + 11, secs / 3600, 2);
    out[13] = '-';
    putDigits(out + 14, secs / 60 % 60, 2);
    out[16] = '-';
    putDigits(out + 17, secs % 60, 2);
    out[19] = '\n';
    // Twenty characters plus a NUL fill the 21-byte buffer, and the handler writes only the
    // twenty.
    out[20] = '\0';
}

void prepareCrashRecord()
{
    const time_t now = ::time(nullptr);
    struct tm local;
    // The offset is taken once, during preparation, so the handler needs no time-zone lookup. Its
    // value is the one in force at that moment.
    if (::localtime_r(&now, &local))
        g_utcOffsetSeconds = local.tm_gmtoff;
    if (g_configDirFd < 0) {
        const QByteArray dir = QFile::encodeName(Utils::GetConfigDirPath());
        // A descriptor for the config directory lets the handler open its record with openat, with
        // no path to build.
        g_configDirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* frames[1];
    ::backtrace(frames, 1);
}

} // namespace

void SegvHandlerInstall()
{
    // Preparation comes before the handler is installed, so any fault after that finds the
    // descriptor, the offset and the unwinder ready.
    prepareCrashRecord();
    ::signal(SIGSEGV, SegvHandler);
}

void SegvHandler(int sig)
{
    ::signal(sig, SIG_DFL);
    // At most 20 return addresses are captured. The default action is restored just before, so a
    // fault inside this handler ends the process instead of entering it again.
    void* frames[20];
    const int count = ::backtrace(frames, 20);
    static const char notice[] = "Received signal SIGSEGV (segmentation fault), stack trace follows\n";
    UniqueFd::writeAll(STDERR_FILENO, notice, sizeof notice - 1);

    if (g_configDirFd < 0)
        prepareCrashRecord();  // not installed through SegvHandlerInstall: best effort
    if (g_configDirFd >= 0) {
        // With O_NOFOLLOW, a symlink named dump.log makes the open fail and no record is written.
        // A newly created file gets mode 0600.
        const int fd = ::openat(g_configDirFd, "dump.log",
                                O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char stamp[21];
            formatDumpTime(stamp);
            // The stamp line comes before the frames. backtrace_symbols_fd writes the frames
            // straight to the descriptor, without allocating memory.
            UniqueFd::writeAll(fd, stamp, 20);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    ::_exit(1);
}
