// A firmware server on 127.0.0.1 for measuring the catalogue fetch from outside: it serves the files of
// a folder (firmware.xml, firmware.xml.minisig, images) as a server on the internet would, keeping each
// connection open for the client's next request. It prints its base URL on the first line of standard
// output and runs until standard input closes.
//
//   torvix_catalogue_server <folder>

#include "testkit/LoopbackHttpServer.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 || !juce::File(argv[1]).isDirectory())
    {
        std::fprintf(stderr, "usage: torvix_catalogue_server <folder>\n");
        return 2;
    }

    httplib::Server server;
    server.set_mount_point("/", argv[1]);
    // As web servers do on kept-alive connections: an answer written in two pieces (headers, then body)
    // is not held back until the client acknowledges the first, which it delays by up to 40 ms.
    server.set_tcp_nodelay(true);
    torvix::LoopbackHttpServer loopback(server);
    if (!loopback.isRunning())
    {
        std::fprintf(stderr, "could not listen on 127.0.0.1\n");
        return 1;
    }

    std::printf("%s\n", loopback.getBaseUrl().toRawUTF8());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);)
    {
    }
    return 0;
}
