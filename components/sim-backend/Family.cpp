#include "Family.h"

#include <algorithm>
#include <cctype>

namespace simbackend {

namespace {

// Fields as in the main model table (Models.cpp).
// clang-format off
ModelInfo harbor(int id, const char* name, const char* description, const char* bus, int channels,
                 double rate, int bits, double maxAmplitude, double maxOffset) {
    return {id, name, description, bus, channels,
            rate, 10.0, 4194304,
            16777216, 4, 16, 16777216, 8192,
            1000, 1, 65536, 1000000,
            0, 0, 0, 0.0, 0.0, 0.0,
            bits, maxAmplitude, 1.0e-3, maxOffset, rate * 0.4,
            true, true, false, false, true, false, false};
}
// clang-format on

bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const std::vector<ModelInfo>& harborModels() {
    static const std::vector<ModelInfo> models = {
        harbor(0x9D02, "Harbor Rev A 160", "2-channel 160 MS/s 14-bit arbitrary generator", "PXI", 2, 160e6, 14, 10.0, 5.0),
        harbor(0x9D01, "Harbor Rev A 325", "2-channel 325 MS/s 14-bit arbitrary generator", "PXI", 2, 325e6, 14, 10.0, 5.0),
        harbor(0x9D11, "Harbor Rev B 160", "2-channel 160 MS/s 16-bit arbitrary generator", "PXIe", 2, 160e6, 16, 10.0, 5.0),
        harbor(0x9D12, "Harbor Rev B 325", "2-channel 325 MS/s 16-bit arbitrary generator", "PXIe", 2, 325e6, 16, 10.0, 5.0),
        harbor(0x9D21, "7312 (1CH)", "1-channel 100 MS/s 16-bit arbitrary generator", "PXIe", 1, 100e6, 16, 12.0, 6.0),
        harbor(0x9D22, "7312 (2CH)", "2-channel 100 MS/s 16-bit arbitrary generator", "PXIe", 2, 100e6, 16, 12.0, 6.0),
        harbor(0x9D23, "7313 (1CH)", "1-channel 200 MS/s 16-bit arbitrary generator", "PXIe", 1, 200e6, 16, 12.0, 6.0),
        harbor(0x9D24, "7313 (2CH)", "2-channel 200 MS/s 16-bit arbitrary generator", "PXIe", 2, 200e6, 16, 12.0, 6.0),
        harbor(0x9D25, "7314 (1CH)", "1-channel 400 MS/s 16-bit arbitrary generator", "PXIe", 1, 400e6, 16, 2.0, 1.0),
        harbor(0x9D26, "7314 (2CH)", "2-channel 400 MS/s 16-bit arbitrary generator", "PXIe", 2, 400e6, 16, 2.0, 1.0),
    };
    return models;
}

const ModelInfo* familyModel(const std::string& text) {
    if (libraryFamily() == Family::Harbor) {
        if (text.empty()) return &harborModels().back();
        for (const ModelInfo& m : harborModels())
            if (sameNoCase(text, m.name)) return &m;
        return nullptr;
    }
    if (text.empty()) return findModel(kDefaultModel);
    // "7302" or a prefixed form such as "PXI-7302".
    std::size_t d = text.find_last_not_of("0123456789");
    std::string digits = d == std::string::npos ? text : text.substr(d + 1);
    if (digits.empty() || digits.size() > 6) return nullptr;
    return findModel(std::stoi(digits));
}

std::string familyModelNames() {
    if (libraryFamily() == Family::Main) return "7301 to 7311";
    std::string names;
    for (const ModelInfo& m : harborModels()) names += (names.empty() ? "\"" : ", \"") + std::string(m.name) + "\"";
    return names;
}

}  // namespace simbackend
