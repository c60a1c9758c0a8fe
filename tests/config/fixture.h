#pragma once

#include <QByteArray>
#include <QString>

// Writes a fixture file the store will read. Settings files are cached per
// process and a cached copy counts as current while the file's size and
// modification time (to the millisecond) stay the same, so every fixture
// gets a modification time of its own.
bool writeFixture(const QString& path, const QByteArray& data);
