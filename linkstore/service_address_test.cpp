#include "linkstore/service_address.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace lumerin {
namespace {

// Sets the variable `name` for the lifetime of the object (unset for nullopt)
// and puts back what stood there before.
class ScopedServiceVariable {
 public:
  ScopedServiceVariable(const char* name, std::optional<std::string> value) : name_(name) {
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
  ScopedServiceVariable(const ScopedServiceVariable&) = delete;
  ScopedServiceVariable& operator=(const ScopedServiceVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(ServiceAddressFromEnvironment, DefaultsWhenUnsetOrEmptyAndTakesTheValueAsItStands) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    std::optional<std::string> movedDefault;  // LUMERIN_DEFAULT_SERVICE
    std::string host;
  };
  const Case cases[] = {
      {"unset", std::nullopt, std::nullopt, "127.0.0.1:7312"},
      {"empty", "", std::nullopt, "127.0.0.1:7312"},
      {"host and port", "10.1.2.3:8080", std::nullopt, "10.1.2.3:8080"},
      {"host alone", "links.example", std::nullopt, "links.example"},
      {"a blank is not empty", " ", std::nullopt, " "},
      {"moved default", std::nullopt, "127.0.0.1:41000", "127.0.0.1:41000"},
      {"empty moved default", "", "", "127.0.0.1:7312"},
      {"a chosen service wins", "10.1.2.3:8080", "127.0.0.1:41000", "10.1.2.3:8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedServiceVariable variable("LUMERIN_SERVICE", c.value);
    ScopedServiceVariable movedDefault("LUMERIN_DEFAULT_SERVICE", c.movedDefault);
    EXPECT_EQ(ServiceAddressFromEnvironment().host, c.host);
  }
}

TEST(ServiceAddress, DerivesEndpointsAndShortLinkPrefixFromTheHost) {
  const ServiceAddress service{"127.0.0.1:7312"};
  EXPECT_EQ(CreateEndpoint(service), "http://127.0.0.1:7312/create.php");
  EXPECT_EQ(QueryEndpoint(service), "http://127.0.0.1:7312/query.php");
  EXPECT_EQ(ShortLinkPrefix(service), "http://127.0.0.1:7312/");
}

}  // namespace
}  // namespace lumerin
