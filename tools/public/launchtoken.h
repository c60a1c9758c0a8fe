#pragma once

// The settings tool and the updater refuse to start unless their first
// argument is this token; the daemon and the settings tool pass it when they
// start one another.
namespace quillon {
constexpr char kLaunchToken[] = "fa7feb2d-6b15-4c32-b363-9be4302cd5c1";
}
