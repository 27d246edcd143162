/*
 * Tests that LUMERIN_SERVICE names the service, with a fallback to the per-user socket under
 * XDG_RUNTIME_DIR (or under /tmp when that is unset), and that endpoints come from the host. Each
 * case sets both variables through ScopedServiceVariable, which puts back their former values so
 * later cases and tests see the environment unchanged.
 */
#include "linkstore/service_address.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace lumerin {
namespace {

// Sets the variable `name` for the lifetime of the object (unset for nullopt)
// and puts back what stood there before.
class ScopedServiceVariable {
 public:
  ScopedServiceVariable(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a std::string before setenv or unsetenv, since those calls may
    // invalidate the pointer getenv returned.
    if (const char* old = getenv(name_)) previous_ = old;
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ~ScopedServiceVariable() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copying is deleted so that no two objects ever put back the same variable.
  ScopedServiceVariable(const ScopedServiceVariable&) = delete;
  ScopedServiceVariable& operator=(const ScopedServiceVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(ServiceAddressFromEnvironment, ThePerUsersSocketUnlessAServiceIsNamed) {
  struct Case {
    const char* name;
    std::optional<std::string> value;    // LUMERIN_SERVICE
    std::optional<std::string> runtime;  // XDG_RUNTIME_DIR
    std::string host;
    std::string unixSocket;
  };
  // The socket expected when XDG_RUNTIME_DIR is unset, named by the effective user id: uid 1000
  // gives /tmp/lumerin-1000/lumerin-linkd.sock.
  const std::string fallback = "/tmp/lumerin-" + std::to_string(geteuid()) + "/lumerin-linkd.sock";
  const Case cases[] = {
      {"unset", std::nullopt, "/run/user/7", "localhost", "/run/user/7/lumerin/lumerin-linkd.sock"},
      {"empty", "", "/run/user/7", "localhost", "/run/user/7/lumerin/lumerin-linkd.sock"},
      {"no runtime directory", std::nullopt, std::nullopt, "localhost", fallback},
      {"host and port", "10.1.2.3:8080", "/run/user/7", "10.1.2.3:8080", ""},
      {"host alone", "links.example", std::nullopt, "links.example", ""},
      {"a blank is not empty", " ", std::nullopt, " ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both guards live inside the loop body, so each case's variables are put back before the next
    // case sets its own.
    ScopedServiceVariable variable("LUMERIN_SERVICE", c.value);
    ScopedServiceVariable runtime("XDG_RUNTIME_DIR", c.runtime);
    const ServiceAddress service = ServiceAddressFromEnvironment();
    EXPECT_EQ(service.host, c.host);
    EXPECT_EQ(service.unixSocket, c.unixSocket);
  }
}

TEST(ServiceAddress, DerivesEndpointsAndShortLinkPrefixFromTheHost) {
  const ServiceAddress service{"127.0.0.1:7312", ""};
  EXPECT_EQ(CreateEndpoint(service), "http://127.0.0.1:7312/create.php");
  EXPECT_EQ(QueryEndpoint(service), "http://127.0.0.1:7312/query.php");
  EXPECT_EQ(ShortLinkPrefix(service), "http://127.0.0.1:7312/");
}

}  // namespace
}  // namespace lumerin
