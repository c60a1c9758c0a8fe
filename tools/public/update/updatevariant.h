#pragma once

// Which program the update window and the password dialog are built for.
// The settings tool's window checks the package against the MD5 of its
// version check, logs to the update log and hides when done; the updater's
// takes address, system and MD5 from "new_version_info.ini", names the
// package by its address type, writes only debug output and ends the
// program when done.
enum class UpdateVariant {
    SettingsTool,
    Updater,
};
