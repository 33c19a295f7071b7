#include <Brimsels/stream/Reader.h>

#include <Brimsels/stream/Failure.h>
#include <Brimsels/core/OSError.h>
#include <Brimsels/platform/SysUtils.h>

namespace Brimsels {

reader::reader(const file_name& Name, mode Mode) { Open(Name, Mode); }

void reader::Open(const file_name& Name, mode Mode) {
  if (!Name.representable()) detail::RaiseNoNarrowName("read", Name.text());
  auto Raw = std::make_unique<TCachedFileReader>();
  Raw->Open(Name.text(), Mode == mode::async);  // no Done after a failed Open: it released all
  FRaw = std::move(Raw);
}

reader reader::open(const file_name& Name, std::error_code& Ec, mode Mode) noexcept {
  reader R;
  R.FKeep = true;
  Ec.clear();
  if (!Name.representable()) {
    Ec = make_error_code(codes::no_unicode_translation);
    return R;
  }
  TakeOpenFailureCode();  // a code an earlier open left is not this one's
  try {
    R.Open(Name, Mode);
  } catch (...) {
    Ec = detail::CurrentError(detail::OpenFailureCode());
  }
  return R;
}

reader::THeld reader::Next(const uint8_t* Unread) {
  TCachedFileReader& Raw = *FRaw;
  // Cursor + Remaining stays at the end of the data held, as the reader expects.
  uint8_t* const End = Raw.Cursor + Raw.Remaining;
  Raw.Cursor = const_cast<uint8_t*>(Unread);  // the block is the reader's own memory
  Raw.Remaining = static_cast<int32_t>(End - Unread);
  try {
    Raw.Flush();
  } catch (...) {
    FFailed = true;
    if (!FError) FError = detail::CurrentError(codes::read_fault);
    if (!FKeep) throw;
  }
  return Held();
}

void reader::close() {
  if (!FRaw || FClosed) return;
  FClosed = true;
  FRaw->Done();
}

void reader::close(std::error_code& Ec) noexcept {
  Ec.clear();
  try {
    close();
  } catch (...) {
    Ec = detail::CurrentError(codes::read_fault);
  }
  if (!Ec) Ec = FError;
}

void reader::Finish() noexcept {
  std::error_code Ignored;
  close(Ignored);
  FRaw.reset();
}

line_range lines(const file_name& Name, line_end End) { return line_range(reader(Name), End); }

line_range lines(const file_name& Name, line_end End, std::error_code& Ec) noexcept {
  return line_range(reader::open(Name, Ec), End);
}

chunk_range chunks(const file_name& Name) { return chunk_range(reader(Name)); }

chunk_range chunks(const file_name& Name, std::error_code& Ec) noexcept {
  return chunk_range(reader::open(Name, Ec));
}

}  // namespace Brimsels
