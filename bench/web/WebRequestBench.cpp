// One iteration = 1,000 sequential GETs of /bytes/1024 from a loopback server of this process:
//   EngineWebRequest/{http,https}: KolviWebRequest with a buffer handler, one request each;
//   Curl/{http,https}: one curl(1) run over the same 1,000 URLs (a child process, timed whole;
//     skipped when there is no curl);
//   BlockingSocket/http: a minimal client on one blocking keep-alive socket.
// Compare the engine's time with curl's (aim: within 2x) and with the socket floor.
#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "tests/e2e/loopback/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Each iteration makes this many requests and the item counts multiply by it, so items per
    // second reads as requests per second.
    constexpr int kGets = 1000;

    struct Servers
    {
        loopback::Server http, https;
        std::string dir, ca;
        Servers()
        {
            // The process id keeps two runs at the same time out of each other's directory.
            dir = "/tmp/web-request-bench-" + std::to_string(getpid());
            mkdir(dir.c_str(), 0755);
            ca = dir + "/ca.pem";
            loopback::Server::WriteCaPem(ca);
            // The last argument overwrites an inherited value, and the variable is set before the
            // servers and the request manager start.
            setenv("SSL_CERT_FILE", ca.c_str(), 1);
            http.Start({});
            loopback::Server::Options o;
            o.tls = true;
            https.Start(o);
            KolviWebRequestManager::Get().Initialize();
        }
        // rmdir removes only an empty directory, so a new file in it needs an unlink here;
        // unlinking a list that was not written just fails.
        ~Servers()
        {
            unlink(ca.c_str());
            unlink((dir + "/urls-http.txt").c_str());
            unlink((dir + "/urls-https.txt").c_str());
            rmdir(dir.c_str());
        }
        std::string Url(bool tls) const { return (tls ? https : http).BaseUrl() + "/bytes/1024"; }
    };

    // Built on the first call and kept until the program exits, so start-up is paid once.
    Servers& TheServers()
    {
        static Servers servers;
        return servers;
    }

    // Each GET gets a fresh request and handler and must finish before the next starts, so their
    // creation and release are timed too.
    void EngineWebRequest(benchmark::State& state, bool tls)
    {
        const std::string url = TheServers().Url(tls);
        for (auto _ : state)
        {
            for (int i = 0; i < kGets; ++i)
            {
                KolviWebRequest* r = KolviWebRequest::Create();
                DownloadHandlerBuffer* h = DownloadHandlerBuffer::Create();
                r->SetUrl(url);
                r->SetDownloadHandler(h);
                r->Send();
                // Yielding instead of sleeping keeps a sleep's granularity out of the measured
                // latency.
                while (!r->IsFinished())
                    std::this_thread::yield();
                if (r->GetResponseCode() != 200 || h->GetDataLength() != 1024)
                    state.SkipWithError("a GET failed");
                h->Release();
                r->Release();
            }
        }
        state.SetItemsProcessed(state.iterations() * kGets);
    }

    void Curl(benchmark::State& state, bool tls)
    {
        if (system("command -v curl >/dev/null 2>&1") != 0)
        {
            state.SetLabel("no curl on this machine");
            // The library expects the loop to run to its end even with nothing to measure; the
            // label marks the empty row.
            for (auto _ : state)
            {
            }
            return;
        }
        Servers& s = TheServers();
        const std::string list = s.dir + (tls ? "/urls-https.txt" : "/urls-http.txt");
        {
            // The inner scope closes the stream, so the whole list is on disk before curl reads
            // it.
            std::ofstream out(list);
            // Each url needs its own output entry, or the remaining bodies would go to stdout.
            for (int i = 0; i < kGets; ++i)
                out << "url = \"" << s.Url(tls) << "\"\noutput = \"/dev/null\"\n";
        }
        const std::string command = "curl -s -f --cacert " + s.ca + " -K " + list;
        for (auto _ : state)
            if (system(command.c_str()) != 0)
                state.SkipWithError("curl failed");
        state.SetItemsProcessed(state.iterations() * kGets);
    }

    // The connection is made before the timed loop, so only sending, receiving and parsing count.
    void BlockingSocket(benchmark::State& state)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(TheServers().http.Port());
        int one = 1;
        // Without Nagle's delay each small request leaves at once.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        {
            state.SkipWithError("connect failed");
            return;
        }
        const std::string request = "GET /bytes/1024 HTTP/1.1\r\nHost: localhost\r\n\r\n";
        char buffer[8192];
        for (auto _ : state)
        {
            for (int i = 0; i < kGets; ++i)
            {
                send(fd, request.data(), request.size(), 0);
                std::string got;
                // npos means the header's end has not arrived yet; afterwards this is the full
                // response size.
                size_t want = std::string::npos;
                while (want == std::string::npos || got.size() < want)
                {
                    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0)
                    {
                        state.SkipWithError("the server closed");
                        close(fd);
                        return;
                    }
                    got.append(buffer, size_t(n));
                    size_t end = got.find("\r\n\r\n");
                    if (want == std::string::npos && end != std::string::npos)
                    {
                        // 16 is the length of "Content-Length: ", and strtoull stops at the line's
                        // end. With the blank line found at 100, want is 100 + 4 + 1024 = 1128
                        // bytes.
                        size_t at = got.find("Content-Length: ");
                        want = end + 4 + std::strtoull(got.c_str() + at + 16, nullptr, 10);
                    }
                }
            }
        }
        close(fd);
        state.SetItemsProcessed(state.iterations() * kGets);
    }
} // namespace

// Real time is needed because much of the work runs outside the benchmark's thread: in the
// servers' side of the process or in the curl child, whose CPU time would not be counted.
BENCHMARK_CAPTURE(EngineWebRequest, http, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Curl, http, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BlockingSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EngineWebRequest, https, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Curl, https, true)->Unit(benchmark::kMillisecond)->UseRealTime();
