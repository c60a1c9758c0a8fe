#pragma once

#include <QString>
#include <QStringList>

// The text of the setting "selected_wordlibs": file names each preceded by
// a comma (",sifa.uwl,names.uwl"). Pure text operations, so the cells and
// the page agree on one rule.
class WordlibSelection {
public:
    // The parts of the text split at "," with empty parts kept.
    static QStringList Parts(const QString& setting);
    // The text with `name` appended when it is not there yet (a name listed
    // twice is reduced to one entry first). Returns the text unchanged when
    // `name` is already selected.
    static QString Select(const QString& setting, const QString& name);
    // The text without the first occurrence of `name`.
    static QString Unselect(const QString& setting, const QString& name);

    // The built-in default selection (not the current setting): the
    // libraries a reset selects.
    static QStringList DefaultNames();
    static bool IsDefault(const QString& fileName);

    // Applies Select or Unselect to the setting held by Config (in memory
    // only; the main window saves it on Apply or OK).
    static void SelectInConfig(const QString& name);
    static void UnselectInConfig(const QString& name);
};
