#pragma once

#include <cctype>
#include <string>

namespace testing_support {

// Names a parameterised GoogleTest case after its row's name field, in the letters,
// digits and underscores GoogleTest accepts.
struct CaseName {
    template <typename Info> std::string operator()(const Info& info) const {
        std::string name = info.param.name;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    }
};

} // namespace testing_support
