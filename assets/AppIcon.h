// The program's icon for the desktop (see AppIcon.cpp).
#pragma once

#include <filesystem>
#include <string>

// Writes the icon as hicolor/NxN/apps/<iconName>.png for N = 16, 24, 32, 48, 64, 128, 256 and
// hicolor/scalable/apps/<iconName>.svg under hicolorDir.
void WriteAppIcon(const std::filesystem::path& hicolorDir, const std::string& iconName);
