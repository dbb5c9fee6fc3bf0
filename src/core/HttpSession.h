#pragma once

#include "core/HttpHelpers.h"

#include <memory>

namespace torvix
{

/** GETs made one after another that share their connections: a request to a server reached before
    goes out on the connection the last one left open, when the server kept it open. Every request is
    held to its own limits and checks, as HttpHelpers::get describes. One request at a time, from one
    thread at a time. */
class HttpSession
{
public:
    HttpSession();
    ~HttpSession();

    /** One GET, as HttpHelpers::get. */
    HttpHelpers::Response get(const juce::String& url, const HttpHelpers::Limits& limits,
                              const HttpHelpers::Wait& wait);

private:
    struct Connections;
    std::unique_ptr<Connections> connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HttpSession)
};

} // namespace torvix
