#include "inisetting.h"

#include "atomicfile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

IniSetting::IniSetting(const QString& path) : m_path(path)
{
    load();
}

IniSetting::~IniSetting() = default;

bool IniSetting::load()
{
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        m_file.reset();
        return false;
    }
    auto model = std::make_unique<IniFile>();
    model->read(&file);
    m_file = std::move(model);
    return true;
}

bool IniSetting::set(const QString& key, const QString& value)
{
    auto breaksLine = [](const QString& text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    };
    if (breaksLine(key) || breaksLine(value)) {
        qWarning() << "IniSetting: refused a key or value holding a line break:" << key;
        return false;
    }
    m_changes.insert(key, value);
    return true;
}

bool IniSetting::save()
{
    if (!m_file)
        return false;
    // The file belongs to another program: never create it.
    if (!QFileInfo::exists(m_path))
        return false;
    // Replacing it goes through a new file, which would also get past a file
    // its owner made read-only; such a file is left alone.
    QFile target(m_path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    target.close();

    // Merging again after a failed write gives the same model, so a later
    // save of the same editor still writes the intended content.
    m_file->merge(m_changes);
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    m_file->write(&content);

    QString error;
    if (!AtomicFile::writeFile(m_path, content.data(), false, AtomicFile::Check(), &error)) {
        qWarning() << "IniSetting: cannot write" << m_path << error;
        return false;
    }
    m_file->clear();
    m_file.reset();
    qDebug("destory");
    return true;
}

bool IniSetting::test(const QString& path)
{
    IniSetting setting(path);
    setting.set(QStringLiteral("Output/HalfPuncAfterNumber"), QStringLiteral("False"));
    return setting.save();
}
