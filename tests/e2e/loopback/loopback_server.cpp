// Starts the loopback servers for a script: plain HTTP, HTTPS with a certificate of the test
// CA, and HTTPS with a self-signed one, all serving the files of a folder under /file/.
// Writes the test CA and the ports ("http PORT", "https PORT", "untrusted PORT", one a line)
// and runs until its standard input closes.
//
//   loopback_server DOCUMENT_ROOT CA_PEM_OUT PORTS_OUT

#include "tests/e2e/loopback/LoopbackServer.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: loopback_server DOCUMENT_ROOT CA_PEM_OUT PORTS_OUT\n");
        return 3;
    }
    loopback::Server plain, trusted, untrusted;
    loopback::Server::Options options;
    options.documentRoot = argv[1];
    bool ok = plain.Start(options);
    options.tls = true;
    ok = ok && trusted.Start(options);
    options.cert = loopback::CertKind::SelfSigned;
    ok = ok && untrusted.Start(options);
    if (!ok || !loopback::Server::WriteCaPem(argv[2]))
    {
        std::fprintf(stderr, "loopback_server: could not start\n");
        return 1;
    }
    {
        std::string tmp = std::string(argv[3]) + ".tmp";
        std::ofstream out(tmp);
        out << "http " << plain.Port() << "\nhttps " << trusted.Port() << "\nuntrusted " << untrusted.Port() << "\n";
        out.close();
        std::rename(tmp.c_str(), argv[3]);
    }
    char c;
    while (read(0, &c, 1) > 0)
    {
    }
    return 0;
}
