#pragma once

namespace kelvjuce
{

/**
    What came of one operation of the preset store: done, or the one cause it was not.

    Every changing operation (and the read of a preset's content) returns one; the caller
    reports it in one place. Nothing was changed unless the cause is done.
*/
class StoreResult
{
public:
    enum class Cause
    {
        done,               // the operation happened
        invalidInput,       // refused: the name, record, content, slot or bank given is not valid
        busy,               // another program held the database locked for longer than the store waits
        changedElsewhere,   // another program changed the database since the store last read it
        writeFailed         // the database could not be written (full disk, read-only file, I/O error)
    };

    constexpr StoreResult() noexcept = default;
    constexpr explicit StoreResult (Cause causeToUse) noexcept : cause (causeToUse) {}

    static constexpr StoreResult done() noexcept               { return StoreResult (Cause::done); }
    static constexpr StoreResult invalidInput() noexcept       { return StoreResult (Cause::invalidInput); }
    static constexpr StoreResult busy() noexcept               { return StoreResult (Cause::busy); }
    static constexpr StoreResult changedElsewhere() noexcept   { return StoreResult (Cause::changedElsewhere); }
    static constexpr StoreResult writeFailed() noexcept        { return StoreResult (Cause::writeFailed); }

    constexpr Cause getCause() const noexcept                  { return cause; }
    constexpr bool wasDone() const noexcept                    { return cause == Cause::done; }
    constexpr explicit operator bool() const noexcept          { return wasDone(); }

    constexpr bool operator== (StoreResult other) const noexcept   { return cause == other.cause; }
    constexpr bool operator!= (StoreResult other) const noexcept   { return cause != other.cause; }

private:
    Cause cause = Cause::done;
};

} // namespace kelvjuce
