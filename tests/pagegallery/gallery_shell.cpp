// The main window as it opens.
#include "galleryregistry.h"

QUILLON_GALLERY_SHOT(main_window, [] { return MainWindowOnPage("config_option_button"); });
