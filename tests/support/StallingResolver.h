#pragma once

namespace torvix::test
{

/** The host name whose lookup the preloaded stalling resolver holds up, and what it prints then. */
inline constexpr const char* stallingHostName = "stalling-resolver.invalid";
inline constexpr const char* stallingResolverMark = "stalling resolver: holding up the lookup";
inline constexpr int stallingResolverSeconds = 20;

} // namespace torvix::test
