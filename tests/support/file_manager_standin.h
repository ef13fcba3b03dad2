#pragma once
// A session bus of the test's own (a private dbus-daemon, so no real desktop sees the calls) and a
// stand-in org.freedesktop.FileManager1 on it that records ShowFolders and ShowItems.
//
//     PrivateSessionBus bus;                 // DBUS_SESSION_BUS_ADDRESS points at it from now on
//     FileManagerStandIn file_manager(bus.address());
//     ... code under test calls ShowFolders ...
//     file_manager.calls()                   // {{"ShowFolders", {"file:///…"}, ""}}
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::testing {

class PrivateSessionBus {
  public:
    PrivateSessionBus();  // aborts the test binary when dbus-daemon cannot start
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return m_address; }

  private:
    struct Daemon;
    std::unique_ptr<Daemon> m_daemon;
    std::string m_address;
};

class FileManagerStandIn {
  public:
    struct Call {
        std::string method;
        std::vector<std::string> uris;
        std::string startup_id;
        bool operator==(const Call&) const = default;
    };

    explicit FileManagerStandIn(const std::string& bus_address);  // owns the name before it returns
    ~FileManagerStandIn();
    FileManagerStandIn(const FileManagerStandIn&) = delete;
    FileManagerStandIn& operator=(const FileManagerStandIn&) = delete;

    std::vector<Call> calls() const;
    void clear();

  private:
    struct Service;
    std::unique_ptr<Service> m_service;
};

}  // namespace qv::testing
