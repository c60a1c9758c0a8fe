#pragma once

#include "taskthread.h"

#include <QList>
#include <QString>

// One entry of the installed list of server addresses.
struct ADDR_INFO {
    QString addrname;   // becomes the client type when the entry is adopted
    QString scheme;
    int port = 0;
    QString addr;       // host, decoded from Base64
};

// Once per calendar day walks the installed list of server addresses,
// probes them in order and adopts the first that answers when it is not the
// server in use: the store takes it, "server.ini" records it with its client
// type, and the input engine reloads its word libraries.
class BakServerCheckTask : public TaskThread
{
    Q_OBJECT
public:
    // The client id of every probe: the same in every installation.
    static const char kProbeClientId[];

    BakServerCheckTask();
    ~BakServerCheckTask() override;

    NextRound RunRound() override;
    int DefaultIntervalMinutes() const override;
    // Reads the interval again before every sleep, and logs it.
    void task_sleep() override;

    bool is_able_to_check();
    void RecordCheckTime();
    void check_to_get_valid_addr();
    QList<ADDR_INFO> parser_addr_list(QString path);
    void WriteLog(QString text);

    // The installed address list unless a test names another file.
    QString AddrListPath() const;
    void SetAddrListPath(const QString& path);

private:
    QString m_addrListPath;
};
