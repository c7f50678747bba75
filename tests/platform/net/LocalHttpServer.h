// A small HTTP/1.1 server on 127.0.0.1 for the download tests: canned
// answers per path, every request recorded (method, target, headers).
// One thread accepts; each connection gets one answer and is closed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
public:
    struct Response {
        Response() = default;
        Response(int s, std::string b, std::vector<std::string> h = {})
            : status(s), body(std::move(b)), headers(std::move(h))
        {
        }
        int status = 200;
        std::string body;
        std::vector<std::string> headers;   // extra header lines without CRLF
        // >= 0: send the headers and this many body bytes, then stall (the
        // connection stays open until the client goes or the server stops).
        long stallAfter = -1;
        // Optional body source for big answers: returns the body (called once).
        std::shared_ptr<const std::string> shared;
        // No Content-Length: the body ends where the connection closes, as
        // a server that does not say how much it sends.
        bool withoutLength = false;
        // > 0: send the headers, then one body byte every this many ms, a
        // pace well above any low-speed rule, for a body far too long to
        // end that way: only the client can end the transfer, by hanging
        // up. So that a client that never does fails rather than hangs,
        // the server gives up after trickleGuardMs and closes the connection.
        long trickleEveryMs = 0;
        long trickleGuardMs = 60000;
    };
    struct Request {
        std::string method;
        std::string target;                        // path and query
        std::map<std::string, std::string> headers; // names in lower case
    };

    LocalHttpServer()
    {
        _listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(_listen, 64) != 0)
            return;
        socklen_t len = sizeof a;
        getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        _acceptor = std::thread([this] { AcceptLoop(); });
    }
    ~LocalHttpServer()
    {
        _stop = true;
        if (_acceptor.joinable())
            _acceptor.join();
        for (auto& t : _workers)
            t.join();
        close(_listen);
    }

    int port() const { return _port; }
    std::string url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(_port) + target;
    }

    // Answer for a path (the part of the target before '?').
    void Route(const std::string& path, Response r)
    {
        std::lock_guard<std::mutex> g(_lock);
        _routes[path] = std::move(r);
    }
    // Answer computed per request (path, full target).
    void Handler(const std::string& path, std::function<Response(const Request&)> h)
    {
        std::lock_guard<std::mutex> g(_lock);
        _handlers[path] = std::move(h);
    }

    std::vector<Request> requests()
    {
        std::lock_guard<std::mutex> g(_lock);
        return _requests;
    }
    size_t requestCount()
    {
        std::lock_guard<std::mutex> g(_lock);
        return _requests.size();
    }
    void clearRequests()
    {
        std::lock_guard<std::mutex> g(_lock);
        _requests.clear();
    }
    // Trickled answers the client hung up on, and those the server gave up.
    int trickleHangUps() const { return _trickleHangUps.load(); }
    int trickleGuardsExpired() const { return _trickleGuards.load(); }
    // Trickled answers over, either way.
    int tricklesEnded() const { return trickleHangUps() + trickleGuardsExpired(); }

private:
    void AcceptLoop()
    {
        while (!_stop) {
            pollfd p{_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int c = accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            _workers.emplace_back([this, c] { Serve(c); });
        }
    }

    static std::string Lower(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::tolower(ch); });
        return s;
    }

    bool SendAll(int c, const char* p, size_t n)
    {
        while (n > 0) {
            pollfd w{c, POLLOUT, 0};
            if (_stop)
                return false;
            if (poll(&w, 1, 100) <= 0)
                continue;
            const ssize_t s = send(c, p, n, MSG_NOSIGNAL);
            if (s <= 0)
                return false;
            p += s;
            n -= static_cast<size_t>(s);
        }
        return true;
    }

    void Serve(int c)
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !_stop) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, static_cast<size_t>(n));
        }
        Request req;
        size_t lineEnd = head.find("\r\n");
        if (lineEnd == std::string::npos) {
            close(c);
            return;
        }
        const std::string first = head.substr(0, lineEnd);
        const size_t sp1 = first.find(' ');
        const size_t sp2 = first.find(' ', sp1 + 1);
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t pos = lineEnd + 2;
        while (true) {
            const size_t e = head.find("\r\n", pos);
            if (e == std::string::npos || e == pos)
                break;
            const std::string line = head.substr(pos, e - pos);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ')
                    ++v;
                req.headers[Lower(line.substr(0, colon))] = line.substr(v);
            }
            pos = e + 2;
        }
        const std::string path = req.target.substr(0, req.target.find('?'));
        Response r;
        {
            std::lock_guard<std::mutex> g(_lock);
            _requests.push_back(req);
            auto h = _handlers.find(path);
            auto it = _routes.find(path);
            if (h != _handlers.end()) {
                r = h->second(req);
            } else if (it != _routes.end()) {
                r = it->second;
            } else {
                r.status = 404;
                r.body = "<html><body>404 Not Found</body></html>";
            }
        }
        const std::string& body = r.shared ? *r.shared : r.body;
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + (r.status < 300 ? " OK" : " Error") + "\r\n";
        if (!r.withoutLength)
            out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        out += "Connection: close\r\n";
        for (const auto& h : r.headers)
            out += h + "\r\n";
        out += "\r\n";
        // A trickled body's first byte goes out with the headers: the
        // client has begun to store the body as soon as it has the answer.
        const bool trickle = r.trickleEveryMs > 0 && !body.empty();
        if (trickle)
            out += body[0];
        bool ok = SendAll(c, out.data(), out.size());
        if (ok && trickle) {
            Trickle(c, body, r.trickleEveryMs, r.trickleGuardMs);
        } else if (ok && r.stallAfter >= 0) {
            SendAll(c, body.data(), std::min(body.size(), static_cast<size_t>(r.stallAfter)));
            // Hold the connection until the client closes it or the server stops.
            while (!_stop) {
                pollfd p{c, POLLIN, 0};
                if (poll(&p, 1, 50) > 0 && recv(c, buf, sizeof buf, 0) <= 0)
                    break;
            }
        } else if (ok) {
            SendAll(c, body.data(), body.size());
            shutdown(c, SHUT_WR);
            // Drain until the client closes, so the answer is not reset.
            for (int i = 0; i < 40 && !_stop; ++i) {
                pollfd p{c, POLLIN, 0};
                if (poll(&p, 1, 50) > 0 && recv(c, buf, sizeof buf, 0) <= 0)
                    break;
            }
        }
        close(c);
    }

    // The rest of a trickled body after its first byte, one byte at a time.
    void Trickle(int c, const std::string& body, long everyMs, long guardMs)
    {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
        char buf[256];
        for (size_t i = 1; i < body.size() && !_stop; ++i) {
            // The wait before each byte watches for the client's hang-up.
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(everyMs)) > 0 && recv(c, buf, sizeof buf, 0) <= 0) {
                ++_trickleHangUps;
                return;
            }
            if (std::chrono::steady_clock::now() >= guard) {
                ++_trickleGuards;
                return;
            }
            if (send(c, body.data() + i, 1, MSG_NOSIGNAL) != 1) {
                ++_trickleHangUps;
                return;
            }
        }
    }

    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<int> _trickleHangUps{0};
    std::atomic<int> _trickleGuards{0};
    std::thread _acceptor;
    std::vector<std::thread> _workers;   // touched by the acceptor, joined after it
    std::mutex _lock;
    std::map<std::string, Response> _routes;
    std::map<std::string, std::function<Response(const Request&)>> _handlers;
    std::vector<Request> _requests;
};
