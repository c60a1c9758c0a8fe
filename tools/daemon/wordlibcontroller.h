#pragma once

#include <QObject>

// Holder of the two word-library objects that live on the main thread: the
// cloud word-library downloader (created, never started) and the
// input-record uploader (which starts itself when it is constructed).
class WordlibController : public QObject
{
    Q_OBJECT
public:
    WordlibController();
    ~WordlibController() override;

    void Init();
    void Start();

    QObject* CloudDownloader() const { return m_syscloudDownloader; }
    QObject* RecordUploader() const { return m_recordUploader; }

private:
    // Owned; each stays empty in a build that does not have its class.
    QObject* m_syscloudDownloader = nullptr;
    QObject* m_recordUploader = nullptr;
};
