#pragma once
// Gives a work folder's name to a link to another folder right after the
// folder passed its check, once: as someone with rename rights in the
// folder's parent could, between the check and the first file made in it.
// The folder checked keeps living as folder + ".checked". Driven by the
// work directory's test seam, so no timing is involved. Needs quillon_core.

#include "workdir.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <unistd.h>

class WorkFolderSwap {
public:
    // `folder`: the work folder to swap; `elsewhere`: where the link leads.
    WorkFolderSwap(const QString& folder, const QString& elsewhere)
        : m_folder(QDir::cleanPath(folder)), m_elsewhere(QDir::cleanPath(elsewhere))
    {
        WorkDir::SetCheckedHookForTesting([this](const QString& path) {
            if (!m_armed || QDir::cleanPath(path) != m_folder)
                return;
            m_armed = false;
            m_swapped = std::rename(QFile::encodeName(m_folder).constData(),
                                    QFile::encodeName(checked()).constData()) == 0
                && ::symlink(QFile::encodeName(m_elsewhere).constData(), QFile::encodeName(m_folder).constData()) == 0;
        });
    }
    ~WorkFolderSwap() { WorkDir::SetCheckedHookForTesting({}); }
    WorkFolderSwap(const WorkFolderSwap&) = delete;
    WorkFolderSwap& operator=(const WorkFolderSwap&) = delete;

    // The next check of the folder swaps it.
    void arm() { m_armed = true; }
    bool swapped() const { return m_swapped; }
    // Where the folder that was checked is now.
    QString checked() const { return m_folder + QStringLiteral(".checked"); }

private:
    QString m_folder;
    QString m_elsewhere;
    bool m_armed = false;
    bool m_swapped = false;
};
