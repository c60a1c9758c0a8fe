#include "wordlibcontroller.h"

#include "recordwrodlibuploader.h"
#include "syscloudwordlibdownloader.h"

WordlibController::WordlibController()
    : QObject(nullptr)
{
    Init();
}

WordlibController::~WordlibController()
{
    delete m_syscloudDownloader;
    delete m_recordUploader;
}

void WordlibController::Init()
{
    // Order: the cloud downloader first, then the input-record uploader,
    // whose constructor runs its first upload pass at once on this thread.
    m_syscloudDownloader = new SyscloudWordlibDownloader();
    m_recordUploader = new RecordWrodlibUploader(nullptr);
}

void WordlibController::Start()
{
    // Nothing to start: the downloader is idle by design and the uploader
    // started itself in its constructor.
}
