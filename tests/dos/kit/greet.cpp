// greet.cpp - a C++ program on the library for both machines: a class with
// a constructor run before main and one with a destructor run after it,
// virtual functions, new and delete, a template, constexpr, a lambda, the
// C++ faces of the C headers, and the library's cursor.
#include <zul.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class Counter {
 public:
  Counter() : count_(std::strlen("start")) {}
  void add(unsigned n) { count_ += n; }
  unsigned count() const { return count_; }

 private:
  unsigned count_;
};

Counter counter;  // constructed before main

struct Farewell {
  ~Farewell() { std::printf("goodbye after main\n"); }
};
Farewell farewell;  // destroyed after main

struct Shape {
  virtual ~Shape() = default;
  virtual int area() const = 0;
};
struct Square : Shape {
  explicit Square(int s) : side(s) {}
  int area() const override { return side * side; }
  int side;
};

template <typename T>
constexpr T largest(T a, T b) {
  return a < b ? b : a;
}

static_assert(largest(3, 9) == 9);

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 3;
  auto square = [](int v) { return v * v; };
  for (int i = 1; i <= n; ++i) counter.add(unsigned(square(i)));
  int* squares = new int[n];
  for (int i = 0; i < n; ++i) squares[i] = i * i;
  const Shape* shape = new Square(squares[n - 1]);
  const int area = shape->area();
  delete shape;
  delete[] squares;
  curlocat(4, 12);
  int16_t row = 0;
  int16_t col = 0;
  curget(&row, &col);
  char line[64];
  std::snprintf(line, sizeof line, "%u %d %u", counter.count(),
                largest(row, col), unsigned(std::popcount(0xF0F0u)));
  std::printf("greet: %s, cursor %d %d, area %d\n", line, row, col, area);
  return n;
}
