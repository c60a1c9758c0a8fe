#include "packageinstaller.h"

#include "packagecache.h"

#include "wayout.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace {

const QLatin1String kPromptMarker("[sudo]");
const QLatin1String kInstalledMarker("quillon installed");
const QString kSettingUpMarker = QStringLiteral("正在设置");
const QString kRetryMarker = QStringLiteral("请重试");
const QString kErrorMarker = QStringLiteral("有错误发生");
const QLatin1String kConflictMarker("conflicts with");
// How long one look at sudo's end may wait; end signals are heard between.
const int kEndSliceMs = 50;
// What sudo is given to end when the bound has passed, before it is killed.
const int kTerminateGraceMs = 5000;

} // namespace

PackageInstaller::PackageInstaller(QObject* parent)
    : QObject(parent)
{
}

PackageInstaller::~PackageInstaller()
{
    // A sudo still waiting for a password gets its end of input and goes;
    // the process object itself ends with this one.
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

bool PackageInstaller::IsRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool PackageInstaller::Start(const QString& packagePath, const QString& expectedMd5, const QString& osType)
{
    m_error.clear();
    if (IsRunning()) {
        m_error = QStringLiteral("an installation is still running");
        return false;
    }
    // An absolute path can never be taken for an option of dpkg or rpm.
    const QString path = QFileInfo(packagePath).absoluteFilePath();
    if (expectedMd5.isEmpty()) {
        m_error = QStringLiteral("no expected package md5");
        return false;
    }
    QString local;
    if (!PackageCache::Matches(path, expectedMd5, &local)) {
        m_error = QStringLiteral("package md5 check failed local:%1 expected:%2").arg(local, expectedMd5);
        return false;
    }

    if (m_process)
        m_process->deleteLater();
    m_process = new QProcess(this);
    m_stderrTail.clear();
    m_promptsAnswered = 0;
    m_successMarker = false;
    m_failed = false;
    m_heldBack.clear();
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PackageInstaller::ReadStandardOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &PackageInstaller::ReadStandardError);
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &PackageInstaller::OnProcessFinished);
    m_process->start(QStringLiteral("sudo"), InstallArguments(osType, path), QIODevice::ReadWrite);
    if (!m_process->waitForStarted(30000)) {
        m_error = QStringLiteral("sudo could not be started: %1").arg(m_process->errorString());
        m_process->deleteLater();
        return false;
    }
    return true;
}

void PackageInstaller::Cancel()
{
    if (IsRunning())
        m_process->closeWriteChannel();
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

bool PackageInstaller::TakeChunk(bool standardOutput, QString& text)
{
    if (!m_process)
        return false;
    text = Decode(standardOutput ? m_process->readAllStandardOutput() : m_process->readAllStandardError());
    // A lone "#" is a progress mark of the tools, nothing to show.
    if (text == QLatin1String("#"))
        return false;
    if (!standardOutput && !IsRetryText(text) && IsErrorText(text))
        m_failed = true;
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
    QString text;
    if (TakeChunk(true, text))
        Show(text);
}

void PackageInstaller::ReadStandardError()
{
    QString text;
    if (!TakeChunk(false, text))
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
    QPointer<QProcess> process = m_process;
    const bool retry = m_promptsAnswered > 0;
    // Asking again needs someone to answer, and the program is leaving.
    if (retry && m_unattended) {
        Cancel();
        return;
    }
    QString password;
    // The provider may run a dialog; the process can end meanwhile, and so
    // can this installer (with its process): the call runs on a copy.
    const PasswordProvider provider = m_provider;
    QPointer<PackageInstaller> self(this);
    m_asking = true;
    const bool given = provider && provider(retry, password);
    if (!self)
        return;
    m_asking = false;
    if (!process || process != m_process || process->state() == QProcess::NotRunning)
        return;
    if (!given) {
        Cancel();
        return;
    }
    QByteArray line = password.toLocal8Bit();
    line.append('\n');
    process->write(line);
    line.fill('\0');
    password.fill(QChar(0));
    ++m_promptsAnswered;
}

void PackageInstaller::OnProcessFinished(int exitCode, QProcess::ExitStatus status)
{
    // What is still buffered counts before the exit status does.
    ReadStandardOutput();
    ReadStandardError();
    if (status != QProcess::NormalExit || exitCode != 0)
        m_failed = true;
    Show(QString());
    m_heldBack.clear();
    emit finished(!m_failed);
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
    const QPointer<QProcess> process = m_process;
    const QDeadlineTimer bound(boundMs);
    bool endedByItself = true;
    WayOut::Instance()->AwaitStep([&] {
        if (!process || process->state() == QProcess::NotRunning)
            return true;
        if (bound.hasExpired()) {
            endedByItself = false;
            EndSudo();
            return true;
        }
        // Reads what arrives and delivers it, the end included.
        process->waitForFinished(int(qBound<qint64>(1, bound.remainingTime(), kEndSliceMs)));
        return process->state() == QProcess::NotRunning;
    });
    return endedByItself;
}

void PackageInstaller::EndSudo()
{
    if (!IsRunning())
        return;
    // sudo passes the request on to dpkg, which can then stop at a point of
    // its own choosing; a kill is the last resort.
    m_process->terminate();
    if (!m_process->waitForFinished(kTerminateGraceMs)) {
        m_process->kill();
        m_process->waitForFinished(kTerminateGraceMs);
    }
}
