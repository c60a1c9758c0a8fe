#pragma once

#include <QObject>

// The daemon's end of the session-bus interface "com.corvane.quillon": owns
// the service name, listens to the settings and engine messages from any
// sender and path, and answers the settings tool on path "/".
class DbusMsgManager : public QObject
{
    Q_OBJECT
public:
    static const char* const kService;
    static const char* const kInterface;
    static const char* const kPath;

    DbusMsgManager();

    void Init();
    static bool JudgeInputFrame(int input_frame);
    void HandleMsgFromSettings(int msg);

signals:
    void CheckUpdate();
    void UpdateWordlib(int login_or_logout);
    void StatisticInputInfo(int input_num);

public slots:
    void OnReceiveMsgFromSettings(int input_frame, int msg_info);
    void OnReceiveMsgFromEngine(int msg_info, int input_num);
    void MsgToSettings(int msg);
};
