// The analytics service for the end-to-end cases: an HTTPS server with a certificate of the
// test CA that answers "/config" with the text of a file (read at each request, with an ETag)
// and "/events" with the next status of a list (200 once the list is used up). Every request
// is appended to a log: "REQUEST METHOD PATH", one "name: value" line per header, "BODY N" and
// the N bytes of the body, then a line feed. Writes the test CA and "https PORT" and runs
// until its standard input closes.
//
//   analytics_server CONFIG_FILE CA_PEM_OUT PORT_OUT LOG_OUT STATUS[,STATUS...]

#include "tests/e2e/loopback/LoopbackServer.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: analytics_server CONFIG_FILE CA_PEM_OUT PORT_OUT LOG_OUT STATUS[,STATUS...]\n");
        return 3;
    }
    const std::string configPath = argv[1];
    const std::string logPath = argv[4];
    std::mutex lock;
    std::deque<int> answers;
    {
        std::stringstream list(argv[5]);
        std::string item;
        while (std::getline(list, item, ','))
            if (!item.empty())
                answers.push_back(std::atoi(item.c_str()));
    }
    loopback::Server server;
    loopback::Server::Options options;
    options.tls = true;
    if (!server.Start(options) || !loopback::Server::WriteCaPem(argv[2]))
    {
        std::fprintf(stderr, "analytics_server: could not start\n");
        return 1;
    }
    auto record = [&](const loopback::Request& r)
    {
        std::ofstream log(logPath, std::ios::app | std::ios::binary);
        log << "REQUEST " << r.method << " " << r.path << "\n";
        for (const auto& [name, value] : r.fields)
            log << name << ": " << value << "\n";
        log << "BODY " << r.body.size() << "\n" << r.body << "\n";
    };
    server.AddRoute("/config",
                    [&](const loopback::Request& r)
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        record(r);
                        std::ifstream in(configPath, std::ios::binary);
                        std::stringstream text;
                        text << in.rdbuf();
                        loopback::Response out;
                        out.fields = {{"ETag", "\"e2e-config\""}, {"Content-Type", "application/json"}};
                        out.body = text.str();
                        return out;
                    });
    server.AddRoute("/events",
                    [&](const loopback::Request& r)
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        record(r);
                        loopback::Response out;
                        if (!answers.empty())
                        {
                            out.status = answers.front();
                            answers.pop_front();
                        }
                        out.body = "{}";
                        return out;
                    });
    {
        std::string tmp = std::string(argv[3]) + ".tmp";
        std::ofstream out(tmp);
        out << "https " << server.Port() << "\n";
        out.close();
        std::rename(tmp.c_str(), argv[3]);
    }
    char c;
    while (read(0, &c, 1) > 0)
    {
    }
    server.Stop();
    return 0;
}
