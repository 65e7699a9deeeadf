#pragma once
// KovraDocument: one open document in memory.
//
// Holds the metadata, the nodes by id and the page order, and changes only through
// `apply`/`applySequence`: a batch of operations applied all or nothing. Each applied
// batch becomes a Transaction carrying the operations and the operations that undo
// them, and every subscriber is called synchronously, in subscription order, with a
// Change naming the nodes that changed. A failed batch is rolled back completely and
// its first error rethrown; no transaction is made and no subscriber is called.
//
// Invariants after every call:
//  1. every node is stored under its own id; ids are unique;
//  2. a node without parent is a page, listed once in the page order; pages are never children;
//  3. every child listed by P exists and has parent P; a node is in at most one children list;
//  4. no node is its own ancestor;
//  5. only container types have children;
//  6. id, type, parent and children change only through insert, remove and move.
//
// Node references returned by lookups stay valid until the node is removed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kovra/document-model/errors.hpp"
#include "kovra/document-model/load-pacing.hpp"
#include "kovra/document-model/nodes.hpp"
#include "kovra/document-model/ops.hpp"
#include "kovra/document-model/value.hpp"

namespace kovra {

constexpr int SCHEMA_VERSION = 55;

/// Throws "Not a Kovra document: invalid schema version (expected a positive safe integer)"
/// or UnsupportedDocumentVersionError for a version above SCHEMA_VERSION.
void assertDocumentSchemaVersion(const Value& version);

using IdSet = std::unordered_set<std::string>;

struct DocumentMeta {
  std::string id;
  std::string name = "Untitled";
  int schemaVersion = SCHEMA_VERSION;
  double createdAt = 0;
  double updatedAt = 0;
  Value importReport;  // undefined when absent

  Value toValue() const;
};

struct Transaction {
  std::string id;
  std::string label = "Change";
  std::vector<Operation> ops;
  std::vector<Operation> inverse;
  double timestamp = 0;
  std::string origin = "user";
  std::optional<std::string> actionId;
  std::optional<std::string> historyGroupId;
  /// Annotations copied from the call's options (canvasCheckpointRevisionId, ...), not interpreted.
  Record annotations;
  /// inverseGroupSizes[i] is the number of inverse operations of ops[i].
  std::vector<std::uint32_t> inverseGroupSizes;
};

using TransactionRef = std::shared_ptr<const Transaction>;

/// What subscribers receive after each applied batch. The id sets are computed on first use.
class Change {
 public:
  explicit Change(TransactionRef transaction) : transaction_(std::move(transaction)) {}
  const Transaction& transaction() const noexcept { return *transaction_; }
  const TransactionRef& transactionRef() const noexcept { return transaction_; }
  /// Every node inserted, removed (whole subtree), set or moved.
  const IdSet& touched() const;
  /// Nodes whose geometry or child list changed.
  const IdSet& structural() const;
  /// Nodes whose place or look in the layer tree changed.
  const IdSet& tree() const;

 private:
  void compute() const;
  TransactionRef transaction_;
  mutable bool computed_ = false;
  mutable IdSet touched_, structural_, tree_;
};

/// Options of one apply call. Plan, reservation and checkpoint ids decide the transaction
/// id prefix; every set option is also copied into the transaction's annotations.
/// How adoptNodes fills a store.
struct AdoptOptions {
  /// A cooperative load: every node counts as one unit of its work.
  LoadPacer* pacer = nullptr;
  /// Builds every secondary index (nodesWith) while filling the store, instead of each on
  /// first use.
  bool prepareIndexes = false;
};

struct ApplyOptions {
  std::optional<std::string> sharedCanvasPlanId;
  std::optional<std::string> canvasGridReservationId;
  std::optional<std::string> canvasCheckpointRevisionId;
  Record annotations;  // canvasOpacityApproval, canvasChangeApproval, canvasCodeChange, ...
};

class IdGenerator;
struct OpeningState;
namespace detail {
class NodeTable;
}

class KovraDocument {
 public:
  using Listener = std::function<void(const Change&)>;
  using IdFactory = std::function<std::string()>;
  using Clock = std::function<double()>;

  /// `meta` is an optional partial metadata record; given fields win.
  explicit KovraDocument(const Value& meta = Value());
  KovraDocument(KovraDocument&&) noexcept;
  KovraDocument& operator=(KovraDocument&&) noexcept;
  ~KovraDocument();

  DocumentMeta meta;

  std::size_t size() const noexcept;
  std::string newId();
  void setIdFactory(IdFactory factory);
  /// Time source for transaction timestamps (milliseconds since the epoch).
  void setClock(Clock clock);

  // Lookup
  const Node* get(std::string_view id) const noexcept;
  const Node& expect(std::string_view id) const;
  bool has(std::string_view id) const noexcept { return get(id) != nullptr; }
  /// Every node in insertion order.
  std::vector<const Node*> allNodes() const;
  void forEachNode(const std::function<void(const Node&)>& visit) const;
  std::vector<const Node*> pages() const;
  const std::vector<std::string>& pageOrder() const noexcept { return pageIds_; }
  std::vector<const Node*> children(std::string_view id) const;
  const Node* parentOf(std::string_view id) const noexcept;
  const Node* pageOf(std::string_view id) const noexcept;
  std::vector<const Node*> ancestors(std::string_view id) const;
  bool isAncestorOf(std::string_view ancestorId, std::string_view descendantId) const noexcept;
  /// Pre-order walk; returning false from visit skips the node's children.
  void walk(std::string_view rootId, const std::function<bool(const Node&, int depth)>& visit) const;
  std::size_t descendantCount(std::string_view id) const;
  std::size_t descendantCountUpTo(std::string_view id, std::size_t limit) const;

  // Secondary indexes, built on first use and kept current.
  const IdSet& nodesWith(std::string_view index) const;
  const IdSet& animatedIds() const { return nodesWith("motion"); }
  const IdSet& connectorNodes() const { return nodesWith("connector"); }
  const IdSet& taskIds() const { return nodesWith("task"); }
  const IdSet& decisionIds() const { return nodesWith("decisions"); }
  const IdSet& voteIds() const { return nodesWith("votes"); }
  const IdSet& layoutGridIds() const { return nodesWith("layoutGrids"); }
  const IdSet& sliceIds() const { return nodesWith("sliceNodes"); }

  // Change
  TransactionRef apply(std::vector<Operation> ops, std::string label = "Change", std::string origin = "user",
                       std::optional<std::string> actionId = std::nullopt, const ApplyOptions& options = {});
  std::vector<TransactionRef> applySequence(std::vector<std::vector<Operation>> groups, std::string label = "Change",
                                            std::string origin = "user");
  TransactionRef applyInverse(const Transaction& transaction, std::string origin = "user");
  /// The operations that undo op against the current state.
  std::vector<Operation> invertOps(const Operation& op) const;
  /// Returns a function that unsubscribes.
  std::function<void()> subscribe(Listener listener);

  // Building
  const Node& createPage(std::string name = "Page 1", std::string kind = "design");
  Node make(NodeType type, const Value& init = Value());
  static Operation insertOp(Node node, std::optional<std::string> parentId, std::int64_t index = -1);

  // Conversion
  /// {meta, pageOrder, nodes} with nodes as full records by id in insertion order.
  /// Values share storage with the store's (copy on write), so the result is independent.
  Value toJSON() const;
  /// The same shape; kept for callers that only read it.
  Value toJSONView() const { return toJSON(); }
  /// Builds a store from the shape written by toJSON. Checks the schema version and the
  /// store invariants; data that breaks them is refused with a sentence naming the problem.
  static KovraDocument fromJSON(const Value& data);
  /// The same, cooperatively: pauses through `pacing` every few milliseconds while it
  /// fills the store, and stops when `pacing.assertCurrent` throws.
  static KovraDocument fromJSONAsync(const Value& data, const LoadPacing& pacing);
  /// Builds a store from nodes that already satisfy the invariants above (as the document
  /// file reader's repair leaves them), taking them over in the given order without copying.
  /// Only component property sources are checked: callers that cannot promise the invariants
  /// use fromJSON.
  static KovraDocument adoptNodes(const Value& meta, std::vector<Node> nodes, std::vector<std::string> pageOrder,
                                  const AdoptOptions& options = {});

  /// A draft that starts equal to this store; changes to either never show in the other.
  KovraDocument forkForReplayValidation() const;

  /// True unless the document is still being opened page by page.
  bool isComplete() const noexcept { return loadingPages_.empty(); }
  /// Throws the "still loading" sentence when the store is not complete.
  void assertComplete() const;

  // Progressive opening: a store made from a page index whose page contents arrive
  // later, in any order, as "load" transactions (defined in opening.cpp).
  std::vector<std::string> pendingPageIds() const;
  /// For a node: its page is not loading and that page's group is empty. True for nodes
  /// outside pages, false for unknown ids.
  bool pageIsLoaded(std::string_view id) const;
  bool dependencyRootIsLoaded(std::string_view id) const;
  /// The task number floor while opening, 0 when complete.
  double taskNumberFloor() const noexcept;
  void beginPageLoading(const std::vector<std::string>& ids, double taskNumberFloor = 0,
                        const Value& dependencies = Value(), const Value& access = Value());
  /// data is {meta, pageOrder, nodes}; false when the page is not loading.
  bool hydratePage(std::string_view id, const Value& data);
  bool hydrateRoot(std::string_view page, std::string_view root, const Value& nodes);
  bool hydrateRoots(std::string_view page, const std::vector<std::string>& roots, const Value& nodes);
  /// Refuses operations that reach into, or depend on, content that has not arrived.
  void assertLoadedOperations(const std::vector<Operation>& ops) const;

  /// Checks every store invariant; returns the first broken one as a sentence, or empty.
  std::string checkInvariants() const;

 private:
  struct Batch;
  struct Indexes;
  static KovraDocument fromJSONPaced(const Value& data, LoadPacer* pacer);
  std::vector<TransactionRef> applyGroups(std::vector<std::vector<Operation>> groups, std::string label,
                                          std::string origin, std::optional<std::string> actionId,
                                          const ApplyOptions& options, bool perGroup);
  void applyOp(const Operation& op);
  void insertNode(const Operation& op);
  void removeNode(const Operation& op);
  void setField(const Operation& op);
  void setFieldRecordingInverse(const Operation& op, std::vector<Operation>& inverse);
  void moveNode(const Operation& op);
  std::size_t tryMoveRun(const std::vector<Operation>& ops, std::size_t start, Batch& batch);
  Node& mutableNode(std::string_view id);
  void notify(const Change& change);
  std::string transactionId(const ApplyOptions& options);
  void indexInsert(const Node& node);
  void indexRemove(const std::string& id);
  void indexUpdate(const Node& node, std::string_view key);

  std::unique_ptr<detail::NodeTable> nodes_;
  std::vector<std::string> pageIds_;
  struct Listeners;
  std::shared_ptr<Listeners> listeners_;
  std::unique_ptr<IdGenerator> ids_;
  IdFactory idFactory_;
  Clock clock_;
  std::unique_ptr<Indexes> indexes_;
  IdSet loadingPages_;
  std::shared_ptr<OpeningState> opening_;  // the rest of the opening plan
};

/// The insert operations that rebuild the whole document in an empty store.
std::vector<Operation> documentOps(const KovraDocument& doc);
/// The same list, built in slices of `slice` nodes with `yieldTo` called between slices
/// (the caller's chance to let the user interface run; it must not change the store).
std::vector<Operation> documentOpsYielding(const KovraDocument& doc, std::size_t slice = 2000,
                                           const std::function<void()>& yieldTo = {});

/// Text edits drop a text node's frozen measured size: for every set of a layout-relevant
/// key on a text node that has `frozen`, one extra set of `frozen` to null (one per node).
std::vector<Operation> dropFreezeOps(const KovraDocument& doc, const std::vector<Operation>& ops);

}  // namespace kovra
