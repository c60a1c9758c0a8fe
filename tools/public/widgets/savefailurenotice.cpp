/*
 * Builds the save-failure text, putting the reason on a second line when one is given, and shows
 * it in the tool's modal notice box.
 */
#include "savefailurenotice.h"

#include "msgboxutils.h"

namespace {

const char kFailedNotice[] = "设置保存失败，请检查配置文件是否可写！";
const char kFailedBecause[] = "设置保存失败！\n%1";

} // namespace

QString SaveFailureNotice::Text(const QString& why)
{
    return why.isEmpty() ? QString::fromUtf8(kFailedNotice) : QString::fromUtf8(kFailedBecause).arg(why);
}

void SaveFailureNotice::Show(const QString& why)
{
    MsgBoxUtils::NoticeMsgBox(Text(why), QStringLiteral("系统提示"));
}
