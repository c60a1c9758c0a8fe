#pragma once

#include "regularfile.h"

#include <QFileInfo>
#include <QList>
#include <QSslConfiguration>
#include <QString>

// Kind of a server request, sent as "optype": background work of the daemon
// or an action the user asked for in the settings tool.
enum OPType {
    OP_TYPE_TASK = 1,
    OP_TYPE_USER = 2,
};

// The daemon's periodic task kinds (GetInterval answers the same for all).
enum TASK_TYPE {
    TASK_TYPE_STATS = 0,
    TASK_TYPE_UPDATE_CHECK,
    TASK_TYPE_PROFESS_WORDLIB,
    TASK_TYPE_BAK_SERVER,
    TASK_TYPE_SYS_WORDLIB,
    TASK_TYPE_USER_WORDLIB,
};

// Stateless helpers shared by the settings tool, the daemon and the updater.
// Nothing is cached but the system's CA list: every other call reads the
// environment and its files afresh, so the functions are safe to call from
// any thread.
class Utils {
public:
    Utils() = default;
    ~Utils() = default;

    // ---- well-known directories and files (directories end with "/") ----
    static QString GetConfigDirPath();
    static QString GetQuillONInstallDirPath();
    static QString GetBinFilePath();
    static QString GetWordlibToolPath();
    // Path text of the work directory. Code that writes there goes through
    // WorkDir, which refuses a directory another user could tamper with.
    static QString GetTmpDir();
    static QString GetCategoryWordlibPath();
    static QString GetInstalledWordlibPath();
    static QString GetSaveNewVersionInfoPath();
    static QString GetUserHomeLocation();

    static void AppendFrameSuffix(QString& text);
    static bool MakeDir(const QString& path);

    // ---- client id ----
    static QString GethostMac();
    // One network interface as far as the client id cares.
    struct InterfaceRecord {
        bool up = false;
        bool running = false;
        bool loopback = false;
        QString hardwareAddress;
    };
    // The pure part of GethostMac: MD5 (lower-case hex) of the hardware
    // address of the first up, running, non-loopback interface, or of "".
    static QString ClientIdFromInterfaces(const QList<InterfaceRecord>& interfaces);

    // ---- TLS ----
    static QSslConfiguration GetQsslConfig();
    // The product CA together with the system's CAs, for addresses outside
    // the product server (a content network). The system store is read once
    // per process, always on a thread of its own: reading it takes long
    // enough to be felt in a window. A caller that comes before the read
    // has ended waits for it.
    static QSslConfiguration GetQsslConfigWithSystemCas();
    // Starts that read without waiting for it.
    static void PreloadSystemCaCertificates();

    // ---- files ----
    static QString GetVersion();
    // The digest of a regular file, in lower-case hex; empty when there is
    // none to read (never waiting on a FIFO or a device in its place), and
    // then `found` says why.
    static QString GetFileMD5(const QString& path, RegularFile::Found* found = nullptr);
    // Copies src over dst, keeping the previous dst as dst + ".bak". dst is
    // never left missing: on any failure it stays as it was and false is
    // returned. A missing src changes nothing (false).
    static bool CopyFileForce(const QString& src, const QString& dst);
    static bool IsValidWordLibFile(const QFileInfo& file);
    // A whole word library as far as its frame goes: the magic at offset 0
    // and a size of the 3072-byte header plus whole 1024-byte pages. The
    // check a new library passes before it may replace one the engine loads.
    static bool IsWholeWordLibFile(const QString& path);
    static bool DepressedZlibFile(const QString& archivePath, const QString& destDir);

    // ---- versions, server domain, intervals ----
    static bool ValidUrl(const QString& s);
    static bool HasNewVersion();
    // The comparison behind HasNewVersion: dotted numbers of the same length,
    // true when `latest` is the higher one.
    static bool IsNewerVersion(const QString& installed, const QString& latest);
    static int GetInterval(TASK_TYPE type);

    // ---- processes ----
    static bool IsProcessOn(const QString& name);
    static bool kill_process_by_name(const QString& name);

    // ---- tool log ----
    // Appends "yyyy-MM-dd hh:mm:ss " + text + "\r\n" to "config_tools.log"
    // of the configuration directory, a log bounded like all (BoundedLog).
    static void WriteLogToFile(const QString& text);

    // ---- request parameters, operating system, phrase files ----
    static void AddSystemExtraParamer(QString& url, OPType type);
    static void AddSystemExtraParamer(QString& url, int type)
    {
        AddSystemExtraParamer(url, static_cast<OPType>(type));
    }
    // The same with the values given instead of read from the installation.
    static void AddSystemExtraParamer(QString& url, OPType type, const QString& version,
                                      int osTypeIndex, const QString& clientId);
    static QString GetOSType();
    static int GetOSTypeIndex();
    static int OSTypeIndexOf(const QString& osType);
    static QString GetRealPhraseFilePath();
    // The working copy of the phrase file, always in the configuration
    // directory (saves go there).
    static QString GetPhraseFilePath();
    // The installed phrase file that seeds a missing working copy; empty
    // when the installation has none for the current user.
    static QString GetPhraseSeedFilePath();
};

// Handler for SIGSEGV: writes the call stack to standard error and to
// "dump.log" in the configuration directory, then ends the process with 1.
// Call SegvHandlerInstall() once at start-up to prepare and install it.
[[noreturn]] void SegvHandler(int sig);
void SegvHandlerInstall();
