#pragma once

// Registers the pictures of the settings pages (section icons, switch
// images). The pages live in a static library, whose resources are not
// registered by themselves; calling this more than once does no harm.
void InitSettingsResources();
