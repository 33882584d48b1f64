// The services layer's own translation unit, so the library exists while its folders fill.
namespace zelv {
} // namespace zelv
