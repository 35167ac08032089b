// "Shipping address same as billing" on the details page. The module's form
// has a billing and a shipping section with inputs of the same kinds; while
// the box is ticked the shipping inputs hold copies of the billing ones (they
// are still posted, only hidden), so the review page and the order show the
// address twice, as if typed twice. Without the script the box stays hidden
// and the shopper types the shipping address.
document.addEventListener('DOMContentLoaded', () => {
  const row = document.getElementById('same-address-row');
  const box = document.getElementById('same-address');
  if (!row || !box) return;
  const form = row.closest('form');

  // Billing name -> shipping name, for both of the module's name sets.
  const items = ['NAME', 'COMPANY', 'ADDRESS1', 'CITY', 'STATE', 'PROVINCE', 'ZIPCODE', 'COUNTRY',
    'PHONE', 'FAX', 'EMAIL'];
  const pairs = items.map((item) => ['b' + item, 's' + item]);
  for (const item of ['Name', 'Company', 'Address', 'City', 'State', 'Province', 'Zip', 'Country',
    'Phone', 'Fax', 'Email']) {
    pairs.push(['x_' + item, 'x_Ship_To_' + item]);
  }
  const field = (name) => form.querySelector(`[name="${name}"]`);
  const copies = pairs
    .map(([from, to]) => [field(from), field(to)])
    .filter(([from, to]) => from && to);
  if (copies.length === 0) return;

  // The shipping rows are the table after the "Shipping Information" title.
  const shippingTable = copies[0][1].closest('table');
  shippingTable.parentNode.insertBefore(row, shippingTable);
  shippingTable.id = shippingTable.id || 'shipping-rows';
  box.setAttribute('aria-controls', shippingTable.id);
  row.hidden = false;

  const copy = () => {
    for (const [from, to] of copies) to.value = from.value;
  };
  const apply = () => {
    if (box.checked) copy();
    shippingTable.hidden = box.checked;
  };
  box.addEventListener('change', apply);
  form.addEventListener('input', (event) => {
    if (box.checked && copies.some(([from]) => from === event.target)) copy();
  });
  form.addEventListener('change', (event) => {
    if (box.checked && copies.some(([from]) => from === event.target)) copy();
  });
  form.addEventListener('submit', () => {
    if (box.checked) copy();
  });
  apply();
});
