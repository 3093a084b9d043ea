// SVG line plots of captures: time axis, volts axis, title, one polyline per
// channel.
#pragma once

#include <string>

#include "capture_io.h"

namespace tovarcli {

// The whole SVG document. Long captures are reduced to the minimum and the
// maximum of each pixel column, so the file stays small and peaks stay visible.
std::string renderSvgPlot(const Capture& capture, const std::string& title);

bool writeSvgPlot(const std::string& path, const Capture& capture, const std::string& title,
                  std::string& error);

// A value with an SI prefix for titles: (1e6, "S/s") -> "1 MS/s", (0.002, "V") -> "2 mV".
std::string formatSi(double value, const std::string& unit);

// Text with &, <, >, " escaped for XML.
std::string xmlEscape(const std::string& text);

}  // namespace tovarcli
