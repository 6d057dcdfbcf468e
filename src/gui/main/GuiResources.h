#pragma once

// The pictures of the windows live in a resource file compiled into the
// static GUI library. A static library's resources are registered only when
// something calls their initialiser; every window calls this before it builds
// its controls. Safe to call any number of times.
void InitGuiResources();
