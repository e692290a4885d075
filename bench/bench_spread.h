// The figures of a benchmark's repeats, printed as min / median / max.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct Spread {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  // `format` is a printf conversion for one double, e.g. "%.1f".
  std::string Text(const char* format) const {
    if (values.empty()) return "-";
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const std::string f = std::string(format) + " / " + format + " / " + format;
    char text[160];
    std::snprintf(text, sizeof text, f.c_str(), v.front(), v[v.size() / 2], v.back());
    return text;
  }
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
};
