// Preloaded into a program under test (LD_PRELOAD): the system resolver, except that one host name
// takes twenty seconds to fail, as a resolver that hangs would. It says so on standard error, so a
// test knows that the program's lookups come through here.

#include "support/StallingResolver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <netdb.h>

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    if (node != nullptr && std::strcmp(node, torvix::test::stallingHostName) == 0)
    {
        std::fprintf(stderr, "%s\n", torvix::test::stallingResolverMark);
        timespec left{torvix::test::stallingResolverSeconds, 0};
        while (nanosleep(&left, &left) != 0 && errno == EINTR)
        {
        }
        return EAI_NONAME; // never the network: the name is not looked up at all
    }

    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next != nullptr ? next(node, service, hints, result) : EAI_FAIL;
}
