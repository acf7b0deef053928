#pragma once
// Screens by interface-file name: the stand-in for loading a screen from the platform's interface
// files. Each screen class registers its maker under the names it is loaded with.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class ViewController;

namespace ScreenFactory {
using Maker = std::function<std::shared_ptr<ViewController>(const std::string& nibName)>;
void add(const std::string& nibName, Maker maker);
bool has(const std::string& nibName);
// Forgets the maker of `nibName` (tests that stand a screen of their own in for a real one).
void remove(const std::string& nibName);
// A new screen made for `nibName`, or nullptr (logged) for a name nobody registered.
std::shared_ptr<ViewController> make(const std::string& nibName);
std::vector<std::string> names();
}  // namespace ScreenFactory

// Registers T for `nibName` at start-up: `static kit::RegisterScreen<FooViewController> reg("Foo");`
// T must be constructible from the nib name.
template <class T>
struct RegisterScreen {
  explicit RegisterScreen(const std::string& nibName) {
    ScreenFactory::add(nibName, [](const std::string& name) { return std::make_shared<T>(name); });
  }
};

}  // namespace kit
