/*
 * Out-of-line virtual destructor, so deleting through the base reaches derived importers.
 */
#include "wordlibraryimporter.h"

namespace wlconverter {

WordLibraryImporter::~WordLibraryImporter() = default;

}  // namespace wlconverter
