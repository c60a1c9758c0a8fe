#pragma once

#include "atomicfile.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// One picture of the page gallery: a name (the PNG's file name without
// ".png") and a function that builds the widget to render. The gallery owns
// and deletes what `make` returns.
struct GalleryShot {
    QString name;
    std::function<QWidget*()> make;
};

class GalleryRegistry {
public:
    static std::vector<GalleryShot>& Shots();
    static bool Add(const QString& name, std::function<QWidget*()> make);
};

// Builds the settings tool's main window and shows the page a side button
// (its object name, e.g. "skin_option_button") opens, so pages are seen in
// their real frame. `prepare`, when given, runs on the shown window.
QWidget* MainWindowOnPage(const char* sideButton, const std::function<void(QWidget*)>& prepare = {});

// The notice of a save the user's action caused that left `path` as it was
// for `reason`, as the tool shows it (SaveFailureNotice).
QWidget* SaveFailedNotice(AtomicFile::Reason reason, const QString& path);

// Registers a shot at start-up, from any gallery_<area>.cpp:
//   QUILLON_GALLERY_SHOT(about_page, [] { return MainWindowOnPage("about_option_button"); })
#define QUILLON_GALLERY_SHOT(id, ...) \
    static const bool gallery_shot_##id = GalleryRegistry::Add(QStringLiteral(#id), __VA_ARGS__)
