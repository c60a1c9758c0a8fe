/*
 * Out-of-line virtual destructor, so deleting through the base reaches derived exporters.
 */
#include "wordlibraryexporter.h"

namespace wlconverter {

WordLibraryExporter::~WordLibraryExporter() = default;

}  // namespace wlconverter
