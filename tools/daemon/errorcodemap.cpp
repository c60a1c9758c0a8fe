#include "errorcodemap.h"

// The texts end up in log files that people grep; their spelling is kept.
const QMap<int, QString> Errorcode_Map = {
    {RequestOutcome::Succeed, QStringLiteral("request succeed")},
    {RequestOutcome::Timeout, QStringLiteral("request timeout")},
    {RequestOutcome::ReplyCodeError, QStringLiteral("reply code error")},
    {RequestOutcome::ParseJsonError, QStringLiteral("parser json reply error")},
    {RequestOutcome::ReplyFieldError, QStringLiteral("reply field error")},
    {RequestOutcome::ThrowException, QStringLiteral("requeset throw exception")},
    {RequestOutcome::MakeUrlError, QStringLiteral("make url error")},
    {RequestOutcome::StatusCodeInvalid, QStringLiteral("reply statusCode is invalid")},
    {RequestOutcome::CertificateMissing, QStringLiteral("certificate doesn't exist")},
    {RequestOutcome::InputParamError, QStringLiteral("input paramer error")},
    {RequestOutcome::DownloadCorrupted, QStringLiteral("The download file is corrupted")},
    {RequestOutcome::Unknown, QStringLiteral("unknown error")},
};
