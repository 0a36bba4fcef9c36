// The command line of a benchmark program: --name value pairs with defaults.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace bench {

class Args {
public:
    Args(int argc, char** argv) {
        for (int i = 1; i + 1 < argc; i += 2) {
            std::string name = argv[i];
            if (name.rfind("--", 0) == 0) values_[name.substr(2)] = argv[i + 1];
        }
    }
    std::string Text(const std::string& name, const std::string& fallback = "") const {
        auto it = values_.find(name);
        return it == values_.end() ? fallback : it->second;
    }
    long Number(const std::string& name, long fallback) const {
        auto it = values_.find(name);
        return it == values_.end() ? fallback : std::strtol(it->second.c_str(), nullptr, 10);
    }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace bench
