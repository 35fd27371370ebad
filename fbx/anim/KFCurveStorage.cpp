/*
 * Manages a curve's key storage as a table of pointers to fixed-size blocks, each holding
 * KeysPerBlock entries. KeyReserve grows the table in whole TableStep groups and then allocates
 * blocks up to the one holding the last requested key. mCapacity counts the keys the table can
 * address, while mLastBlock is the highest block actually allocated; EnsureStorage, KeyShrink and
 * KeyAdoptBlocks all reason from these two values. Blocks and the table go back through
 * KFCurveFreeBlock with the same byte sizes used to allocate them. Attribute references on entries
 * are released before keys are dropped.
 */
#include <climits>
#include <cstring>

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurvePools.h"

namespace {

// Keys addressed by one TableStep group of table entries; table sizes are always whole multiples
// of this group.
constexpr int64_t kTableKeys = static_cast<int64_t>(KFCurve::TableStep) * KFCurve::KeysPerBlock;

size_t TableBytes(int64_t entries)
{
    return static_cast<size_t>(entries) * sizeof(KFCurveKeyEntry*);
}

} // namespace

bool KFCurve::KeyReserve(int count, bool releaseKeys)
{
    bool ok = true;
    if (mCapacity < count)
    {
        // Rounds count up to whole groups. For example, count = kTableKeys + 1 needs two groups,
        // so 2 * TableStep entries.
        int64_t entries = (static_cast<int64_t>(count) + kTableKeys - 1) / kTableKeys * TableStep;
        int64_t oldEntries = GetTableEntries();
        // Doubling keeps appending millions of keys amortised constant time.
        if (oldEntries > 0 && entries < oldEntries * 2)
            entries = oldEntries * 2;
        // Largest entry count, rounded down to a whole group, whose key total still fits in an
        // int, so the cast into mCapacity below cannot overflow.
        const int64_t maxEntries = INT_MAX / KeysPerBlock / TableStep * TableStep;
        if (entries > maxEntries)
            entries = maxEntries;
        // Fails when even the clamped table cannot hold count, or when it would not grow at all;
        // the old table is then kept unchanged.
        if (entries * KeysPerBlock < count || entries <= oldEntries)
        {
            ok = false;
        }
        else
        {
            auto** table = static_cast<KFCurveKeyEntry**>(KFCurveAllocBlock(TableBytes(entries)));
            if (mBlocks)
            {
                // Only the old entries are copied, so existing block pointers keep their positions
                // in the larger table.
                memcpy(static_cast<void*>(table), mBlocks, TableBytes(oldEntries));
                KFCurveFreeBlock(mBlocks, TableBytes(oldEntries));
            }
            mBlocks = table;
            mCapacity = static_cast<int>(entries * KeysPerBlock);
        }
    }
    // Runs even after a failed growth, so blocks are still allocated as far as the current table
    // reaches; lastNeeded is clamped to the last table entry, and blocks up to mLastBlock are kept
    // as they are.
    if (mBlocks && count > 0)
    {
        int lastNeeded = (count - 1) / KeysPerBlock;
        if (lastNeeded >= GetTableEntries())
            lastNeeded = GetTableEntries() - 1;
        for (int b = mLastBlock + 1; b <= lastNeeded; ++b)
        {
            mBlocks[b] = static_cast<KFCurveKeyEntry*>(KFCurveAllocBlock(BlockBytes));
            mLastBlock = b;
        }
    }
    // Drops keys and their attribute references but keeps all storage for reuse.
    if (releaseKeys)
    {
        ReleaseAllAttrs();
        mKeyCount = 0;
    }
    InvalidateCache();
    return ok;
}

bool KFCurve::EnsureStorage(int count)
{
    if (count <= 0)
        return true;
    // Both tests are needed: capacity can cover count while the block holding key count - 1 is not
    // yet allocated. For example, count = KeysPerBlock + 1 needs block 1.
    if (count > mCapacity || (count - 1) / KeysPerBlock > mLastBlock)
        KeyReserve(count, false);
    // Reports whether storage now suffices, independent of what KeyReserve returned.
    return count <= mCapacity && (count - 1) / KeysPerBlock <= mLastBlock;
}

void KFCurve::KeyReserveChecked(int count, bool releaseKeys)
{
    // While compaction is held, no reservation happens at all.
    if (!IsCompactionHeld())
        KeyReserve(count, releaseKeys);
}

void KFCurve::ReleaseAllAttrs()
{
    for (int i = 0; i < mKeyCount; ++i)
    {
        KFCurveKeyEntry& entry = Entry(i);
        KFCurveAttrRelease(entry.mAttr);
        entry.mAttr = nullptr;
    }
}

void KFCurve::FreeStorage()
{
    if (mBlocks)
    {
        // Frees in reverse, then the table itself, using the same sizes as allocation.
        for (int b = GetTableEntries() - 1; b >= 0; --b)
            if (mBlocks[b])
                KFCurveFreeBlock(mBlocks[b], BlockBytes);
        KFCurveFreeBlock(mBlocks, TableBytes(GetTableEntries()));
    }
    mBlocks = nullptr;
    mCapacity = 0;
    mLastBlock = -1;
}

void KFCurve::KeyClear()
{
    // Attributes are released before FreeStorage, because ReleaseAllAttrs reads entries through
    // the blocks. The two Removed notifications give the first and last old index.
    InvalidateCache();
    ReleaseAllAttrs();
    FreeStorage();
    BeginKeyEdit();
    int old = mKeyCount;
    mKeyCount = 0;
    NotifyChange(KFCurveChange::Removed, 0);
    NotifyChange(KFCurveChange::Removed, old - 1);
    EndKeyEdit();
}

void KFCurve::KeyShrink()
{
    if (mKeyCount == 0)
    {
        FreeStorage();
        return;
    }
    // Index of the block holding the last key; blocks above it are returned.
    int lastUsed = (mKeyCount - 1) / KeysPerBlock;
    for (int b = mLastBlock; b > lastUsed; --b)
    {
        KFCurveFreeBlock(mBlocks[b], BlockBytes);
        mBlocks[b] = nullptr;
    }
    mLastBlock = lastUsed;
    int64_t entries = GetTableEntries();
    // Shrinks the table only when at least one whole group lies beyond the one after the keys. For
    // example, kTableKeys / 2 keys with two groups gives 0 + 1 < 2, so the table shrinks to one
    // group.
    if (mKeyCount / kTableKeys + 1 < mCapacity / kTableKeys)
    {
        int64_t fewer = (mKeyCount + kTableKeys - 1) / kTableKeys * TableStep;
        auto** table = static_cast<KFCurveKeyEntry**>(KFCurveAllocBlock(TableBytes(fewer)));
        // Only pointers to the blocks still in use are carried over.
        memcpy(static_cast<void*>(table), mBlocks, TableBytes(lastUsed + 1));
        KFCurveFreeBlock(mBlocks, TableBytes(entries));
        mBlocks = table;
        mCapacity = static_cast<int>(fewer * KeysPerBlock);
    }
    if (mKeyCount > 1)
        KeyAttrMerge(0, mKeyCount - 2);
}

void KFCurve::KeyAdoptBlocks(KFCurveKeyEntry* const* blocks, int count)
{
    // Existing keys and storage are gone even when the call returns early below.
    KeyClear();
    if (count <= 0 || !blocks)
        return;
    if (!IsCompactionHeld())
        KeyReserve(count, false);
    // Adopted keys need room whatever the holds say.
    if (!EnsureStorage(count))
        return;
    // Whole blocks are copied, so blocks must supply blockCount full blocks of KeysPerBlock
    // entries each.
    int blockCount = (count - 1) / KeysPerBlock + 1;
    for (int b = 0; b < blockCount; ++b)
        memcpy(static_cast<void*>(mBlocks[b]), blocks[b], sizeof(KFCurveKeyEntry) * KeysPerBlock);
    // Entries past count in the last block are reset, so no copied data or attribute pointers
    // survive there.
    int tail = blockCount * KeysPerBlock;
    mKeyCount = count;
    for (int i = count; i < tail; ++i)
        Entry(i) = KFCurveKeyEntry{};

    // Copied attribute pointers belong to the source, so each one is replaced by an owned
    // attribute. The default pool attribute is used for null or default contents, the previous
    // key's owned attribute when contents match the previous adopted one, and otherwise a fresh
    // copy whose reference count is reset before AddRef. Only consecutive duplicates are shared.
    KFCurveKeyAttr* fallback = KFCurveGetAttrPool()->GetDefault();
    const KFCurveKeyAttr* previousAdopted = nullptr;
    KFCurveKeyAttr* previousOwn = nullptr;
    for (int i = 0; i < count; ++i)
    {
        KFCurveKeyEntry& entry = Entry(i);
        const KFCurveKeyAttr* adopted = entry.mAttr;
        KFCurveKeyAttr* own;
        if (!adopted || adopted->SameContents(*fallback))
            own = fallback;
        else if (previousAdopted && previousOwn && adopted->SameContents(*previousAdopted))
            own = previousOwn;
        else
        {
            own = KFCurveAttrNew();
            own->Bits() = adopted->Bits();
            own->mRefCount = 0;
        }
        KFCurveAttrAddRef(own);
        entry.mAttr = own;
        // A null source is recorded as the fallback, so the next comparison has contents to
        // compare against.
        previousAdopted = adopted ? adopted : fallback;
        previousOwn = own;
    }
}

void KFCurve::MoveUpFrom(int position)
{
    // Moves from the top down so nothing is overwritten before it is copied; writes entry
    // mKeyCount, so storage for mKeyCount + 1 keys must exist.
    for (int k = mKeyCount; k > position; --k)
        Entry(k) = Entry(k - 1);
}

void KFCurve::MoveDown(int from, int to, int count)
{
    // Ascending copy, which keeps overlapping ranges intact only when to <= from.
    for (int k = 0; k < count; ++k)
        Entry(to + k) = Entry(from + k);
}
